// Start-up, the generator and the key table, run in-process on the headless back end.

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show/builtin.h"
#include "show/controls.h"
#include "foundation/cursorx.h"
#include "show/cycle.h"
#include "show/demo.h"
#include "fixtures.h"
#include "platform/fps.h"
#include "headless/headless.h"
#include "imaging/img.h"
#include "vector/lfont.h"
#include "foundation/list.h"
#include "effects/lscroll.h"
#include "audio/music.h"
#include "vector/obj2d.h"
#include "foundation/random.h"
#include "audio/sample.h"
#include "platform/sdldpy.h"
#include "audio/sound.h"

namespace {

// Every test of this suite shares one start-up, as the program does.
class Demo : public ::testing::Test {
 protected:
  // Starts the whole show once on the headless back end and then checks its objects, key commands,
  // scene cycle, fade and release. The tests share the global demo, so those that change a switch,
  // a rate or a speed put it back for the next one. The first random number after start-up is kept
  // here, before a test can draw or seed, because two tests compare it with a replayed sequence.
  // The release test has to come last, since it frees what the others use.
  static void SetUpTestSuite() {
    HEADLESSReset();
    SDL_Init(SDL_INIT_NOPARACHUTE);
    DemoInit();
    drawAfterStartUp = velk::rand();
  }
  static int32_t drawAfterStartUp;
};

int32_t Demo::drawAfterStartUp = 0;

TEST(Random, FollowsTheStatedSequenceFromTheSeed) {
  velk::srand(563130741u);
  EXPECT_EQ(velk::rand(), 7926);
  EXPECT_EQ(velk::rand(), 129);
  EXPECT_EQ(velk::rand(), 21403);
  velk::srand(0);
  // The high half of 2531011 is 38, and the mask keeps 15 bits, so a number is never above 0x7FFF.
  EXPECT_EQ(velk::rand(), (2531011 >> 16) & 0x7FFF);
}

TEST_F(Demo, StartUpBuildsEverySharedObject) {
  ASSERT_NE(demo.display, nullptr);
  EXPECT_EQ(demo.display->width, 256);
  EXPECT_EQ(demo.display->height, 256);
  ASSERT_NE(demo.keyboard, nullptr);
  EXPECT_NE(demo.audio, nullptr);
  for (IMG* image : {demo.frame, demo.work1, demo.work2}) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 256);
  }
  EXPECT_EQ(demo.font->count, 256);
  EXPECT_EQ(demo.shapes->count, 87);
  EXPECT_EQ(demo.writer->glyphs, demo.font);
  EXPECT_EQ(demo.shapeWriter->glyphs, demo.shapes);
  for (int i = 0; i < DemoScrollers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(demo.scrollers[i]->y, 16 * i);
    EXPECT_EQ(demo.scrollers[i]->speed, 4);
    EXPECT_EQ(demo.scrollers[i]->writer, demo.writer);
    EXPECT_EQ(demo.scrollers[i]->target, demo.frame);
  }
  EXPECT_EQ(demo.music->notes->count, 32);
  EXPECT_EQ(demo.music->mix->length, 44100);
  EXPECT_EQ(FPSTargetRate(), 25);
  EXPECT_EQ(demo.fade, 1);
  EXPECT_EQ(demo.fadeColor, 0x010101u);
  // Joined by OR, the sum is zero only if all five switches are off.
  EXPECT_EQ(demo.glow | demo.blur | demo.readout | demo.radials | demo.next, 0);
}

TEST_F(Demo, TheMusicTakesTheOnlyDrawsOfStartUp) {
  // The 32 notes draw one number each right after the seeding, so the first number
  // drawn after start-up is the 33rd of the sequence.
  velk::srand(DemoSeed);
  int32_t frequencies[32];
  // These repeat the draws made for the notes, in list order, and leave the generator at the 33rd
  // number for the next check.
  for (int32_t& f : frequencies) f = velk::rand() & 0xFFF;
  EXPECT_EQ(drawAfterStartUp, velk::rand());
  SAMPLE* expected = SAMPLENew();
  SAMPLESetLength(expected, 44100);
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    const SAMPLE* note = static_cast<const SAMPLE*>(LISTGet(demo.music->notes, i));
    ASSERT_NE(note, nullptr);
    ASSERT_EQ(note->length, 44100);
    SOUNDSine(expected, frequencies[i]);
    // The shift is the top four bits of the 12-bit frequency, 0 to 15, so higher notes are
    // quieter: frequency 848 is shifted by 3. The one sample is filled again for each note, so
    // SOUNDSine must overwrite it, not add to it.
    SAMPLEShiftRight(expected, frequencies[i] >> 8);
    EXPECT_EQ(std::memcmp(note->samples, expected->samples, 44100 * sizeof(int32_t)), 0);
  }
  SAMPLEFree(&expected);
}

TEST_F(Demo, ColourTableHasSixRunsOf256) {
  const uint32_t runs[6] = {0x00FF01, 0x00FEFF, 0x0100FF, 0xFF00FE, 0xFF0100, 0xFEFF00};
  ASSERT_EQ(demo.colors->length, 1536);
  for (int i = 0; i < 1536; ++i)
    ASSERT_EQ(static_cast<uint32_t>(SAMPLEGet(demo.colors, i)), runs[i / 256]) << i;
}

TEST_F(Demo, BuiltInWordsAndScrollTextAreWhatTheScenesExpect) {
  ASSERT_EQ(BUILTINWordsCount, 86);
  EXPECT_STREQ(BUILTINWords[0], "VELK");
  EXPECT_STREQ(BUILTINWords[14], "DEMOSTRATION");
  EXPECT_STREQ(BUILTINWords[68], "ICE CREAM");
  EXPECT_STREQ(BUILTINWords[85], "MARS");
  // The scroll text keeps its key help as the show prints it, and uses only
  // characters the line font draws (blanks and line feeds are empty cells).
  const std::string text = BUILTINScroll;
  EXPECT_NE(text.find("PRESS KEYS: \n5: 25 F.P.S.  \n6: FASTEST F.P.S.  \n"), std::string::npos);
  EXPECT_NE(text.find("B: BLURR ON/OFF  \nR: RADIALS ON/OFF  \n"), std::string::npos);
  // A search backwards from position 0 can match only at the start, so this asks whether the text
  // begins with two line feeds.
  EXPECT_EQ(text.rfind("\n\n", 0), 0u);
  // Unsigned, because the character is the index into the 256 glyphs; a signed one could be
  // negative.
  for (unsigned char c : text) {
    if (c == ' ' || c == '\n') continue;
    const OBJ2D* glyph = static_cast<const OBJ2D*>(LISTGet(demo.font, c));
    ASSERT_NE(glyph, nullptr) << int(c);
    EXPECT_GT(glyph->segments->count, 0) << int(c);
  }
}

// The show's key code of a command: its first key in the key table.
uint8_t keyOf(KeyCommand command) {
  for (const KeyBinding& key : KeyBindings) {
    if (key.command == command) return key.code;
  }
  ADD_FAILURE() << "no key gives command " << int(command);
  return 0;
}

TEST_F(Demo, ToggleKeysFlipTheirSwitchBackAndForth) {
  const struct {
    KeyCommand command;
    uint8_t* flag;
  } cases[] = {{KeyCommand::Readout, &demo.readout}, {KeyCommand::Blur, &demo.blur},
               {KeyCommand::Glow, &demo.glow}, {KeyCommand::Trails, &demo.fade},
               {KeyCommand::Spokes, &demo.radials}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.command));
    const uint8_t before = *c.flag;
    DemoKeyCommand(keyOf(c.command));
    EXPECT_EQ(*c.flag, before ? 0 : 1);
    DemoKeyCommand(keyOf(c.command));
    EXPECT_EQ(*c.flag, before);
  }
}

TEST_F(Demo, RateSpaceAndScrollSpeedKeys) {
  DemoKeyCommand(keyOf(KeyCommand::Rate50));
  EXPECT_EQ(FPSTargetRate(), 50);
  DemoKeyCommand(keyOf(KeyCommand::Rate25));
  EXPECT_EQ(FPSTargetRate(), 25);
  DemoKeyCommand(keyOf(KeyCommand::Next));
  EXPECT_EQ(demo.next, 1);
  demo.next = 0;
  const int32_t speed = demo.scrollers[0]->speed;
  DemoKeyCommand(keyOf(KeyCommand::Faster));
  EXPECT_EQ(demo.scrollers[0]->speed, speed + 1);
  for (int i = 0; i < 10; ++i) DemoKeyCommand(keyOf(KeyCommand::Slower));
  EXPECT_EQ(demo.scrollers[0]->speed, speed - 9);  // stops, then scrolls backwards
  EXPECT_EQ(demo.scrollers[1]->speed, 4);
  demo.scrollers[0]->speed = speed;
}

// The keys the show acts on are the key table's: every other code leaves the show as
// it was, and each of the table's keys gives its command.
TEST_F(Demo, KeysOutsideTheTableDoNothing) {
  std::vector<bool> inTable(256, false);
  for (const KeyBinding& key : KeyBindings) {
    EXPECT_EQ(KeyCommandOf(key.code), key.command) << key.name;
    inTable[key.code] = true;
  }
  const DEMO before = demo;
  const int32_t rate = FPSTargetRate();
  const int32_t speed = demo.scrollers[0]->speed;
  for (int key = 0; key < 256; ++key) {
    if (inTable[key]) continue;
    EXPECT_EQ(KeyCommandOf(static_cast<uint8_t>(key)), KeyCommand::None) << key;
    DemoKeyCommand(static_cast<uint8_t>(key));
  }
  const uint8_t DEMO::*switches[] = {&DEMO::fade, &DEMO::glow, &DEMO::blur,
                                     &DEMO::readout, &DEMO::radials, &DEMO::next};
  for (auto field : switches) EXPECT_EQ(demo.*field, before.*field);
  EXPECT_EQ(demo.fadeColor, before.fadeColor);
  EXPECT_EQ(FPSTargetRate(), rate);
  EXPECT_EQ(demo.scrollers[0]->speed, speed);
}

TEST_F(Demo, QuitKeysFadeOutAndExitWithZero) {
  for (const KeyBinding& key : KeyBindings) {
    if (key.command != KeyCommand::Quit) continue;
    SCOPED_TRACE(key.name);
    EXPECT_EXIT(DemoKeyCommand(key.code), ::testing::ExitedWithCode(0), "");
  }
}

// Records the scene of every frame shown and presses Space in the first frame
// of each scene, so a pass of the cycle takes a few frames per scene.
std::vector<DemoScene> scenesShown;

void skipEveryScene(const SDL_Surface*, void*) {
  // A scene is stored and skipped once, at its first frame; later frames of the same scene return
  // here while it ends.
  if (!scenesShown.empty() && scenesShown.back() == demo.scene) return;
  scenesShown.push_back(demo.scene);
  fixtures::pressKey(SDLK_SPACE);
}

// Each seed plays one pass from the words on. The first three scenes are fixed; what follows may
// be nothing, the stars, the curves, or the stars and then the curves.
TEST_F(Demo, RareScenesComeOnlyAfterTheScrollersWhatEverSpaceSkips) {
  using S = DemoScene;
  const std::vector<S> cycle = {S::Words, S::Objects, S::Scrollers};
  int stars = 0, curves = 0;
  HEADLESSSetShowHook(skipEveryScene, nullptr);
  // Stops as soon as both rare scenes have been seen; the limit keeps the test finite if one never
  // comes. The seed is printed on failure, so that pass can be repeated alone.
  for (uint32_t seed = 1; seed <= 2500 && (stars == 0 || curves == 0); ++seed) {
    velk::srand(seed);
    scenesShown.clear();
    DemoCycle(S::Words);
    // Must come before the comparison and the copy below, which both rely on three recorded
    // scenes.
    ASSERT_GE(scenesShown.size(), 3u) << seed;
    ASSERT_TRUE(std::equal(cycle.begin(), cycle.end(), scenesShown.begin())) << seed;
    std::vector<S> rare(scenesShown.begin() + 3, scenesShown.end());
    const bool hasStars = !rare.empty() && rare.front() == S::Stars;
    if (hasStars) ++stars;
    if (!rare.empty() && rare.back() == S::Curves) ++curves;
    // A second rare scene is allowed only behind the stars.
    ASSERT_LE(rare.size(), hasStars ? 2u : 1u) << seed;
  }
  // Removed so that frames shown by later tests do not press Space.
  HEADLESSSetShowHook(nullptr, nullptr);
  // Over enough passes both draws hit: the stars run after the scrollers, and the
  // curves by their own draw after that.
  EXPECT_GT(stars, 0);
  EXPECT_GT(curves, 0);
}

TEST_F(Demo, FadeOutShows32StepsAndEndsBlack) {
  IMGPutPixel(demo.frame, 3, 4, 0xFFFFFF);
  IMGPutPixel(demo.frame, 200, 100, 0x123456);
  // The frame counter runs on across tests, so the fade is measured as a difference.
  const uint64_t shown = HEADLESSFramesShown();
  DemoFadeOut();
  EXPECT_EQ(HEADLESSFramesShown() - shown, 32u);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) ASSERT_EQ(IMGGetPixel(demo.frame, x, y), 0u);
}

// Runs last: it replaces the suite's start-up with a second one. The second finds
// the display released and the audio device closed, and repeats the first.
TEST_F(Demo, FreeReleasesEverythingSoAStartUpRepeatsTheFirst) {
  DemoFree();
  // Filled after DemoFree, so it holds the pointers as the release left them.
  const void* objects[] = {demo.display, demo.keyboard, demo.audio, demo.frame,
                           demo.work1,   demo.work2,    demo.wave,  demo.raster,
                           demo.font,    demo.writer,   demo.shapes, demo.shapeWriter,
                           demo.music,   demo.colors};
  for (const void* object : objects) EXPECT_EQ(object, nullptr);
  for (const LSCROLL* scroller : demo.scrollers) EXPECT_EQ(scroller, nullptr);
  EXPECT_EQ(demo.fade, 0);
  EXPECT_EQ(SDLDPYInstance(), nullptr);
  DemoInit();
  EXPECT_NE(demo.audio, nullptr);
  // Equal only if the second start-up seeds the generator again and draws as many numbers as the
  // first.
  EXPECT_EQ(velk::rand(), drawAfterStartUp);
  EXPECT_EQ(demo.music->notes->count, 32);
}

}  // namespace
