// The scenes end to end, in-process on the headless back end: frame counts, the
// fade-out at each start, Space, the keys that steer a scene, the post effects.

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "show/demo.h"
#include "fixtures.h"
#include "platform/fps.h"
#include "show/frame.h"
#include "headless/headless.h"
#include "imaging/img.h"
#include "imaging/imgfx.h"
#include "foundation/list.h"
#include "audio/music.h"
#include "platform/sdlsnd.h"
#include "effects/lscroll.h"
#include "foundation/cursor.h"
#include "vector/obj2d.h"
#include "foundation/random.h"
#include "show/scenes.h"
#include "vector/vec2d.h"

namespace {

// Called after every shown frame with the number of frames the show has ticked.
std::function<void(const SDL_Surface*)> onShow;

void showHook(const SDL_Surface* screen, void*) {
  if (onShow) onShow(screen);
}

bool screenIsBlack(const SDL_Surface* screen) {
  for (int y = 0; y < screen->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch);
    for (int x = 0; x < screen->w; ++x)
      if (row[x] & 0xFFFFFF) return false;
  }
  return true;
}

// Presses a key so that the key poll of the frame just shown sees it.
void pressNow(SDLKey key) { fixtures::pressKey(key); }

// Runs a scene and records, for every shown picture, the frame counter and
// whether the picture was black.
struct SceneRun {
  std::vector<int32_t> frames;
  std::vector<bool> black;
  int32_t ticked = 0;
};

SceneRun runScene(void (*scene)(), std::function<void(int32_t shown)> each = nullptr) {
  SceneRun run;
  const int32_t start = FPSFrameCount();
  onShow = [&](const SDL_Surface* screen) {
    run.frames.push_back(FPSFrameCount() - start);
    run.black.push_back(screenIsBlack(screen));
    if (each) each(static_cast<int32_t>(run.frames.size()));
  };
  scene();
  onShow = nullptr;
  run.ticked = FPSFrameCount() - start;
  return run;
}

class Show : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HEADLESSReset();
    SDL_Init(SDL_INIT_NOPARACHUTE);
    DemoInit();
    HEADLESSSetShowHook(showHook, nullptr);
  }
};

TEST_F(Show, WordsRun1001FramesAfterAFadeOutAndWriteTheFirstWordInTheNinth) {
  const SceneRun run = runScene(SceneWords);
  EXPECT_EQ(run.ticked, 1001);
  ASSERT_EQ(run.frames.size(), 32u + 1001u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(run.frames[i], 0) << "fade-out step " << i;
  for (int frame = 1; frame <= 8; ++frame) EXPECT_TRUE(run.black[31 + frame]) << frame;
  EXPECT_FALSE(run.black[31 + 9]);
  EXPECT_EQ(demo.fade, 1);
}

TEST_F(Show, ObjectsRun1501FramesAndTheNextSceneStartsWithItsFadeOut) {
  const SceneRun objects = runScene(SceneObjects);
  EXPECT_EQ(objects.ticked, 1501);
  const SceneRun scrollers = runScene(SceneScrollers);
  EXPECT_EQ(scrollers.ticked, 1000);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(scrollers.frames[i], 0) << i;
  EXPECT_TRUE(scrollers.black[1]);  // black from the second step on
  EXPECT_EQ(scrollers.frames[32], 1);
}

// Every frame, the copies lit are exactly those that the plain test of every pair
// finds touching another; the others keep the colour the move gave them. Frame 0
// tests the fresh copies of the set-up, all lying about the origin. Other seeds
// give other shapes, sizes, places and turns.
TEST_F(Show, CollisionLightsExactlyTheCopiesThatTouchAnother) {
  for (const uint32_t seed : {DemoSeed, 1u, 0xC0FFEEu}) {
    velk::srand(seed);
    SceneObjectsSetup();
    int32_t lit = 0;
    for (int frame = 0; frame < 400; ++frame) {
      if (frame > 0) SceneObjectsMove();
      std::vector<bool> touching(128, false);
      std::vector<uint32_t> own(128);
      for (int32_t i = 0; i < 128; ++i) {
        own[i] = SceneObjectsCopy(i)->color;
        for (int32_t j = i + 1; j < 128; ++j) {
          if (OBJ2DCollide(SceneObjectsCopy(i), SceneObjectsCopy(j)) == 0) continue;
          touching[i] = true;
          touching[j] = true;
        }
      }
      SceneObjectsCollide();
      for (int32_t i = 0; i < 128; ++i) {
        const OBJ2D* copy = SceneObjectsCopy(i);
        const uint32_t expected = touching[i] ? 0xF0FFFFu : own[i];
        ASSERT_EQ(copy->color, expected) << "seed " << seed << ", frame " << frame << ", copy " << i;
        for (int32_t k = 0; k < copy->points->count; ++k)
          ASSERT_EQ(static_cast<const VEC2D*>(copy->points->items[k])->color, expected);
        lit += touching[i] ? 1 : 0;
      }
    }
    EXPECT_GT(lit, 400 * 10) << seed;  // contact is common, so the comparison has teeth
  }
}

TEST_F(Show, SpaceEndsTheSceneAfterTheFrameItIsPolledIn) {
  for (void (*scene)() : {SceneWords, SceneObjects, SceneScrollers, SceneStars, SceneCurves}) {
    const SceneRun run = runScene(scene, [](int32_t shown) {
      if (shown == 32 + 500) pressNow(SDLK_SPACE);
    });
    EXPECT_EQ(run.ticked, 500);
    EXPECT_EQ(demo.next, 0);
  }
}

TEST_F(Show, EveryKeyPressedBetweenTwoFramesActsInTheNextPollInOrder) {
  struct Case {
    const char* name;
    std::vector<SDLKey> keys;
    uint8_t glow, blur, readout;
  };
  const Case cases[] = {
      {"g then b", {SDLK_g, SDLK_b}, 1, 1, 0},
      {"g then left shift", {SDLK_g, SDLK_LSHIFT}, 1, 0, 0},
      {"g then F2", {SDLK_g, SDLK_F2}, 1, 0, 0},
      {"g twice", {SDLK_g, SDLK_g}, 0, 0, 0},
      {"three keys", {SDLK_8, SDLK_b, SDLK_g}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    demo.glow = demo.blur = demo.readout = 0;
    std::vector<uint8_t> glowAfter;
    const SceneRun run = runScene(SceneWords, [&](int32_t shown) {
      if (shown == 40) for (SDLKey key : c.keys) pressNow(key);
      if (shown == 40 || shown == 41) glowAfter.push_back(demo.glow);
      if (shown == 45) pressNow(SDLK_SPACE);
    });
    EXPECT_EQ(run.ticked, 13);
    EXPECT_EQ(glowAfter, (std::vector<uint8_t>{0, c.glow}));  // at once, in the frame's poll
    EXPECT_EQ(demo.glow, c.glow);
    EXPECT_EQ(demo.blur, c.blur);
    EXPECT_EQ(demo.readout, c.readout);
  }
  demo.glow = demo.blur = demo.readout = 0;
}

TEST_F(Show, TwoSpacesInOneFrameSkipTwoScenesAndTheKeysBetweenThemAct) {
  demo.glow = demo.blur = 0;
  const SceneRun first = runScene(SceneWords, [](int32_t shown) {
    if (shown == 40) for (SDLKey key : {SDLK_g, SDLK_SPACE, SDLK_SPACE, SDLK_b}) pressNow(key);
  });
  EXPECT_EQ(first.ticked, 8);
  EXPECT_EQ(demo.glow, 1);
  EXPECT_EQ(demo.blur, 0);  // waits behind the second Space
  const SceneRun second = runScene(SceneObjects);
  EXPECT_EQ(second.ticked, 1);
  EXPECT_EQ(demo.blur, 1);
  demo.glow = demo.blur = 0;
}

TEST_F(Show, RareScenesRun1000Frames) {
  EXPECT_EQ(runScene(SceneStars).ticked, 1000);
  EXPECT_EQ(runScene(SceneCurves).ticked, 1000);
}

TEST_F(Show, GlowShowsTheGlowedPictureAndLeavesTheFrameImagePlain) {
  IMGClear(demo.frame);
  for (int32_t x = 0; x < 256; x += 9) IMGPutPixel(demo.frame, x, x, 0xC08040);
  const fixtures::Image glowed(256, 256);
  const fixtures::Image faded(256, 256);
  IMGFXGlow(demo.frame, glowed, 3);
  IMGCopyPixels(demo.frame, faded);
  IMGFade(faded, demo.fadeColor);
  demo.glow = 1;
  demo.fade = 1;
  DemoPresent();
  demo.glow = 0;
  const SDL_Surface* screen = HEADLESSScreen();
  EXPECT_EQ(screen->locked, 0u);  // else the next frame's blit is refused
  for (int32_t y = 0; y < 256; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch);
    for (int32_t x = 0; x < 256; ++x) {
      ASSERT_EQ(row[x] & 0xFFFFFF, IMGGetPixel(glowed, x, y)) << x << "," << y;
      ASSERT_EQ(IMGGetPixel(demo.frame, x, y), IMGGetPixel(faded, x, y)) << x << "," << y;
    }
  }
}

TEST_F(Show, MSwitchesTrailsOffUntilTheWordsSceneTurnsThemOnAgain) {
  runScene(SceneWords, [](int32_t shown) {
    if (shown == 32 + 100) pressNow(SDLK_m);
  });
  EXPECT_EQ(demo.fade, 0);
  bool faded = false;
  runScene(SceneObjects, [&](int32_t shown) {
    if (shown > 32 && shown < 40) faded |= demo.fade != 0;
    if (shown == 40) pressNow(SDLK_SPACE);
  });
  EXPECT_FALSE(faded);
  runScene(SceneWords, [](int32_t shown) {
    if (shown == 33) pressNow(SDLK_SPACE);
  });
  EXPECT_EQ(demo.fade, 1);
}

TEST_F(Show, UAndIChangeOnlyTheTopRowUntilTheScrollersNextStart) {
  int32_t top = 0, second = 0, base = 0;
  runScene(SceneScrollers, [&](int32_t shown) {
    if (shown == 33) base = demo.scrollers[0]->speed;
    if (shown == 34 || shown == 35) pressNow(SDLK_u);
    if (shown == 36) pressNow(SDLK_i);
    if (shown == 38) {
      top = demo.scrollers[0]->speed;
      second = demo.scrollers[1]->speed;
      pressNow(SDLK_SPACE);
    }
  });
  EXPECT_EQ(top, base + 1);
  EXPECT_EQ(second, base);
  // Stopped scrollers keep their place in the text; the next start resets the speed.
  int32_t positions[DemoScrollers];
  for (int i = 0; i < DemoScrollers; ++i) positions[i] = demo.scrollers[i]->cursor->position;
  SceneScrollersSetup();
  EXPECT_EQ(demo.scrollers[0]->speed, demo.scrollers[1]->speed);
  for (int i = 0; i < DemoScrollers; ++i) EXPECT_EQ(demo.scrollers[i]->cursor->position, positions[i]);
}

// Plays device buffers until the audio queue holds `count` references (at most a
// few seconds of sound); false when it never gets there.
bool playUntilQueued(int32_t count) {
  for (int buffers = 0; buffers < 200; ++buffers) {
    if (SDLSNDQueueCount(demo.audio) == count) return true;
    HEADLESSPumpAudio();
  }
  return SDLSNDQueueCount(demo.audio) == count;
}

// The frame tail's music feed keeps at most four references to the music's loop in
// the audio queue, and adds one only when fewer than four wait.
TEST_F(Show, MusicFeedTopsTheQueueUpToFourReferencesToTheLoop) {
  ASSERT_NE(demo.audio, nullptr);
  ASSERT_TRUE(playUntilQueued(0));
  for (int32_t expected : {1, 2, 3, 4, 4, 4}) {
    DemoFeedMusic();
    ASSERT_EQ(SDLSNDQueueCount(demo.audio), expected);
  }
  for (int32_t i = 0; i < demo.audio->queue->count; ++i)
    EXPECT_EQ(LISTGet(demo.audio->queue, i), demo.music->mix) << "entry " << i;
  // The device plays one loop to its end: the next feed queues one, the one after none.
  ASSERT_TRUE(playUntilQueued(3));
  DemoFeedMusic();
  EXPECT_EQ(SDLSNDQueueCount(demo.audio), 4);
  DemoFeedMusic();
  EXPECT_EQ(SDLSNDQueueCount(demo.audio), 4);
}

}  // namespace
