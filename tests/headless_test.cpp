// The headless back end (virtual clock and its hooks, the scripted event queue, the
// audio device driven by the clock, surfaces and blits, shown frames) and
// end-to-end runs of velk7130-capture as a subprocess.

#include "headless/headless.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { HEADLESSReset(); }
  void TearDown() override { HEADLESSReset(); }
};

// ---- Clock ----

struct Move {
  uint32_t from;
  uint32_t to;
  uint32_t ticksSeen;  // SDL_GetTicks inside the hook
};

void recordMove(uint32_t from, uint32_t to, void* user) {
  static_cast<std::vector<Move>*>(user)->push_back(Move{from, to, SDL_GetTicks()});
}

TEST_F(HeadlessTest, OnlyDelaysAndWorkTimeMoveTheClock) {
  EXPECT_EQ(SDL_GetTicks(), 0u);
  SDL_Delay(15);
  EXPECT_EQ(SDL_GetTicks(), 15u);
  EXPECT_EQ(HEADLESSTicks(), 15u);

  SDL_Surface* screen = SDL_SetVideoMode(8, 4, 0, 0);
  ASSERT_NE(screen, nullptr);
  SDL_UpdateRect(screen, 0, 0, 0, 0);
  EXPECT_EQ(SDL_GetTicks(), 15u) << "showing takes no time without work time";
  HEADLESSSetWorkTime(7);
  SDL_UpdateRect(screen, 0, 0, 0, 0);
  EXPECT_EQ(SDL_Flip(screen), 0);
  EXPECT_EQ(SDL_GetTicks(), 29u);
  EXPECT_EQ(HEADLESSFramesShown(), 3u);
}

TEST_F(HeadlessTest, TimeHookSeesEveryMoveBeforeItHappens) {
  std::vector<Move> moves;
  HEADLESSSetTimeHook(recordMove, &moves);
  SDL_Delay(10);
  SDL_Delay(0);  // no move, no call
  HEADLESSSetWorkTime(5);
  SDL_UpdateRect(SDL_SetVideoMode(4, 4, 0, 0), 0, 0, 0, 0);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].from, 0u);
  EXPECT_EQ(moves[0].to, 10u);
  EXPECT_EQ(moves[0].ticksSeen, 0u);
  EXPECT_EQ(moves[1].from, 10u);
  EXPECT_EQ(moves[1].to, 15u);
  EXPECT_EQ(moves[1].ticksSeen, 10u);
}

TEST_F(HeadlessTest, ResetForgetsEverything) {
  std::vector<Move> moves;
  HEADLESSSetTimeHook(recordMove, &moves);
  HEADLESSSetWorkTime(9);
  SDL_Surface* screen = SDL_SetVideoMode(4, 4, 0, 0);
  SDL_UpdateRect(screen, 0, 0, 0, 0);
  HEADLESSQueueKey(0, SDLK_a);
  HEADLESSReset();
  moves.clear();

  EXPECT_EQ(SDL_GetTicks(), 0u);
  EXPECT_EQ(HEADLESSScreen(), nullptr);
  EXPECT_EQ(HEADLESSFramesShown(), 0u);
  SDL_Event event;
  EXPECT_EQ(SDL_PollEvent(&event), 0);
  SDL_Delay(3);
  EXPECT_TRUE(moves.empty());
  SDL_UpdateRect(SDL_SetVideoMode(4, 4, 0, 0), 0, 0, 0, 0);
  EXPECT_EQ(SDL_GetTicks(), 3u) << "work time was reset";
}

// ---- Events ----

// One delivered event and the drain (run of polls until 0) it came in.
struct Delivered {
  int drain;
  Uint8 type;
  SDLKey symbol;
};

// Drains the queue once per virtual millisecond for `milliseconds`.
std::vector<Delivered> drainEach(uint32_t milliseconds) {
  std::vector<Delivered> out;
  SDL_Event event;
  for (uint32_t drain = 0; drain < milliseconds; ++drain) {
    while (SDL_PollEvent(&event) != 0) {
      const SDLKey symbol = event.type == SDL_QUIT ? SDLK_UNKNOWN : event.key.keysym.sym;
      out.push_back(Delivered{static_cast<int>(drain), event.type, symbol});
    }
    SDL_Delay(1);
  }
  return out;
}

TEST_F(HeadlessTest, QueuedKeyArrivesAtItsTimeAsPressThenRelease) {
  HEADLESSQueueKey(100, SDLK_q, KMOD_LSHIFT);
  SDL_Event event;
  SDL_Delay(99);
  EXPECT_EQ(SDL_PollEvent(&event), 0);
  SDL_Delay(1);
  ASSERT_EQ(SDL_PollEvent(&event), 1);
  EXPECT_EQ(event.type, SDL_KEYDOWN);
  EXPECT_EQ(event.key.state, SDL_PRESSED);
  EXPECT_EQ(event.key.keysym.sym, SDLK_q);
  EXPECT_EQ(event.key.keysym.mod, KMOD_LSHIFT);
  EXPECT_EQ(event.key.keysym.unicode, 0);
  // The release waits for the clock to move, so one drain never loses the press.
  EXPECT_EQ(SDL_PollEvent(&event), 0);
  SDL_Delay(1);
  ASSERT_EQ(SDL_PollEvent(&event), 1);
  EXPECT_EQ(event.type, SDL_KEYUP);
  EXPECT_EQ(event.key.state, SDL_RELEASED);
  EXPECT_EQ(event.key.keysym.sym, SDLK_q);
  EXPECT_EQ(SDL_PollEvent(&event), 0);
}

TEST_F(HeadlessTest, EventsComeInTimeOrderThenInQueueOrder) {
  HEADLESSQueueKey(5, SDLK_a);
  HEADLESSQueueQuit(2);
  HEADLESSQueueKey(5, SDLK_b);
  const std::vector<Delivered> got = drainEach(10);
  const std::vector<Delivered> want = {
      {2, SDL_QUIT, SDLK_UNKNOWN}, {5, SDL_KEYDOWN, SDLK_a}, {6, SDL_KEYUP, SDLK_a},
      {6, SDL_KEYDOWN, SDLK_b},    {7, SDL_KEYUP, SDLK_b}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "event " << i);
    EXPECT_EQ(got[i].drain, want[i].drain);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].symbol, want[i].symbol);
  }
}

TEST_F(HeadlessTest, PushedEventIsDeliveredAtOnceBehindTheDueOnes) {
  HEADLESSQueueKey(100, SDLK_x);
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  ASSERT_EQ(SDL_PushEvent(&user), 0);
  EXPECT_EQ(SDL_PollEvent(nullptr), 1) << "a peek leaves the event queued";
  SDL_Event event;
  ASSERT_EQ(SDL_PollEvent(&event), 1);
  EXPECT_EQ(event.type, SDL_USEREVENT);
  EXPECT_EQ(SDL_PollEvent(&event), 0);

  SDL_Delay(100);
  ASSERT_EQ(SDL_PushEvent(&user), 0);
  ASSERT_EQ(SDL_PollEvent(&event), 1);
  EXPECT_EQ(event.type, SDL_KEYDOWN);
  ASSERT_EQ(SDL_PollEvent(&event), 1);
  EXPECT_EQ(event.type, SDL_USEREVENT);
  EXPECT_EQ(SDL_PushEvent(nullptr), -1);
}

// ---- Audio ----

struct AudioLog {
  explicit AudioLog(Uint8 silenceByte) : silence(silenceByte) {}
  Uint8 silence;              // what every buffer must hold when the callback starts
  int calls = 0;
  bool alwaysSilentFirst = true;
  std::vector<int> hookLengths;
  std::vector<Uint8> hookFirstBytes;
};

// Checks the buffer is silence, then fills it with the call number.
void fillCallback(void* user, Uint8* stream, int length) {
  auto* log = static_cast<AudioLog*>(user);
  for (int i = 0; i < length; ++i) {
    if (stream[i] != log->silence) log->alwaysSilentFirst = false;
  }
  ++log->calls;
  std::memset(stream, log->calls, size_t(length));
}

void recordAudio(const uint8_t* bytes, int length, void* user) {
  auto* log = static_cast<AudioLog*>(user);
  log->hookLengths.push_back(length);
  log->hookFirstBytes.push_back(bytes[0]);
}

int openAudio(AudioLog& log, Uint16 format = AUDIO_S16LSB) {
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = format;
  wanted.channels = 1;
  wanted.samples = 4096;
  wanted.callback = fillCallback;
  wanted.userdata = &log;
  return SDL_OpenAudio(&wanted, nullptr);
}

TEST_F(HeadlessTest, BuffersFallDueOnTheSampleClockWithoutDrift) {
  AudioLog log(0);
  ASSERT_EQ(openAudio(log), 0);
  SDL_PauseAudio(0);
  // Buffer k falls due at (k + 1) * 4096 / 44100 s: 92.88 ms, 1000 buffers at
  // 92879.8 ms. A whole-millisecond period would be off by a buffer within seconds.
  const struct {
    uint32_t at;
    int calls;
  } cases[] = {{92, 0}, {93, 1}, {185, 1}, {186, 2}, {92879, 999}, {92880, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << " ms");
    SDL_Delay(c.at - SDL_GetTicks());
    EXPECT_EQ(log.calls, c.calls);
  }
  HEADLESSPumpAudio();
  EXPECT_EQ(log.calls, 1001) << "a pumped buffer plays at once";
  SDL_Delay(92974 - SDL_GetTicks());
  EXPECT_EQ(log.calls, 1002) << "and leaves the clock's schedule as it was";
}

TEST_F(HeadlessTest, EveryBufferStartsAsSilenceAndThenReachesTheAudioHook) {
  const struct {
    Uint16 format;
    Uint8 silence;
    int bytes;
  } cases[] = {{AUDIO_S16LSB, 0x00, 8192}, {AUDIO_U8, 0x80, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format);
    HEADLESSReset();
    AudioLog log(c.silence);
    HEADLESSSetAudioHook(recordAudio, &log);
    ASSERT_EQ(openAudio(log, c.format), 0);
    SDL_PauseAudio(0);
    SDL_Delay(500);
    EXPECT_EQ(log.calls, 5);
    EXPECT_TRUE(log.alwaysSilentFirst);
    EXPECT_EQ(log.hookLengths, std::vector<int>(5, c.bytes));
    EXPECT_EQ(log.hookFirstBytes, (std::vector<Uint8>{1, 2, 3, 4, 5}));
  }
}

TEST_F(HeadlessTest, PausedLockedAndClosedDevicesPlayNothing) {
  AudioLog log(0);
  ASSERT_EQ(openAudio(log), 0);
  EXPECT_EQ(openAudio(log), -1) << "already open";
  SDL_Delay(200);
  EXPECT_EQ(log.calls, 0) << "a device opens paused";
  SDL_PauseAudio(0);
  SDL_LockAudio();
  SDL_Delay(200);
  EXPECT_EQ(log.calls, 0) << "the callback waits for the audio lock";
  SDL_UnlockAudio();
  EXPECT_EQ(log.calls, 2) << "counted from the unpause at 200 ms";
  SDL_CloseAudio();
  SDL_Delay(1000);
  HEADLESSPumpAudio();
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(openAudio(log), 0) << "a closed device opens again";
}

TEST_F(HeadlessTest, QuitClosesTheAudioDeviceAndTheScreen) {
  AudioLog log(0);
  ASSERT_EQ(SDL_Init(SDL_INIT_EVERYTHING), 0);
  ASSERT_NE(SDL_SetVideoMode(16, 16, 0, 0), nullptr);
  ASSERT_EQ(openAudio(log), 0);
  SDL_PauseAudio(0);
  SDL_Quit();
  EXPECT_EQ(HEADLESSScreen(), nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
  SDL_Delay(1000);
  EXPECT_EQ(log.calls, 0);
}

// ---- Surfaces ----

uint32_t& pixelAt(SDL_Surface* surface, int x, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                     y * surface->pitch)[x];
}

TEST_F(HeadlessTest, VideoModeIsA32BitScreenReusedAtTheSameSize) {
  SDL_Surface* screen = SDL_SetVideoMode(256, 256, 0, 0x10000001u);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(HEADLESSScreen(), screen);
  EXPECT_EQ(screen->format->BitsPerPixel, 32);
  EXPECT_EQ(screen->format->Rmask, 0x00FF0000u);
  EXPECT_EQ(screen->format->Gmask, 0x0000FF00u);
  EXPECT_EQ(screen->format->Bmask, 0x000000FFu);
  EXPECT_EQ(screen->format->Amask, 0u);
  EXPECT_EQ(screen->pitch, 1024);
  EXPECT_EQ(screen->flags & SDL_DOUBLEBUF, 0u);

  pixelAt(screen, 3, 2) = 0x123456;
  SDL_FreeSurface(screen);  // the screen belongs to the video mode
  EXPECT_EQ(SDL_SetVideoMode(256, 256, 0, 0x10000001u), screen);
  EXPECT_EQ(pixelAt(screen, 3, 2), 0u) << "a new mode starts black";

  SDL_Surface* small = SDL_SetVideoMode(16, 8, 0, SDL_DOUBLEBUF);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->w, 16);
  EXPECT_EQ(small->h, 8);
  EXPECT_NE(small->flags & SDL_DOUBLEBUF, 0u);
  EXPECT_EQ(SDL_SetVideoMode(0, 8, 0, 0), nullptr);
  EXPECT_EQ(SDL_SetVideoMode(16, 8, 16, 0), nullptr);
  EXPECT_EQ(HEADLESSScreen(), small) << "a failed mode keeps the screen";

  SDL_WM_SetCaption("VELK7130", "icon");
  char* title = nullptr;
  char* icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  EXPECT_STREQ(title, "VELK7130");
  EXPECT_STREQ(icon, "icon");
}

TEST_F(HeadlessTest, DisplayFormatMakesAnOpaqueCopyInTheScreenFormat) {
  // Two rows of three pixels, laid over a buffer four pixels wide.
  uint32_t image[8] = {0xAA112233, 0x00445566, 0xFF778899, 0xDEAD,
                       0x01000001, 0x00000002, 0x80000003, 0xBEEF};
  SDL_Surface* frame = SDL_CreateRGBSurfaceFrom(image, 3, 2, 32, 16, 0x00FF0000, 0x0000FF00,
                                                0x000000FF, 0xFF000000);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(SDL_DisplayFormat(frame), nullptr) << "no video mode yet";
  ASSERT_NE(SDL_SetVideoMode(8, 8, 0, 0), nullptr);

  SDL_Surface* copy = SDL_DisplayFormat(frame);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->format->Amask, 0u);
  EXPECT_EQ(copy->format->Rmask, 0x00FF0000u);
  EXPECT_EQ(copy->w, 3);
  EXPECT_EQ(copy->h, 2);
  const uint32_t want[2][3] = {{0x112233, 0x445566, 0x778899}, {0x000001, 0x000002, 0x000003}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(copy, x, y), want[y][x]) << x << "," << y;
  }
  EXPECT_EQ(image[0], 0xAA112233u) << "the source is left as it was";
  SDL_FreeSurface(copy);
  frame->pixels = nullptr;  // as the display detaches its image
  SDL_FreeSurface(frame);

  // A source with the channels the other way round is converted, not copied.
  uint32_t swapped[1] = {0x00332211};  // red in the low byte
  SDL_Surface* other = SDL_CreateRGBSurfaceFrom(swapped, 1, 1, 32, 4, 0x000000FF, 0x0000FF00,
                                                0x00FF0000, 0);
  SDL_Surface* converted = SDL_DisplayFormat(other);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(pixelAt(converted, 0, 0), 0x112233u);
  SDL_FreeSurface(converted);
  SDL_FreeSurface(other);
}

TEST_F(HeadlessTest, BlitClipsToBothSurfaces) {
  // Source 3 x 2: row 0 is 1 2 3, row 1 is 0x11 0x12 0x13; the target is 4 x 3.
  struct Case {
    const char* name;
    bool hasSource;
    SDL_Rect source;
    bool hasTarget;
    SDL_Rect target;
    SDL_Rect drawn;
    std::array<uint32_t, 12> picture;
  };
  const Case cases[] = {
      {"whole at 0,0", false, {}, false, {}, {0, 0, 0, 0},
       {1, 2, 3, 0, 0x11, 0x12, 0x13, 0, 0, 0, 0, 0}},
      {"cut by the right and bottom", false, {}, true, {2, 2, 9, 9}, {2, 2, 2, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
      {"cut by the left and top", false, {}, true, {-1, -1, 0, 0}, {0, 0, 2, 1},
       {0x12, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"source part past its surface", true, {1, 0, 5, 5}, true, {0, 1, 0, 0}, {0, 1, 2, 2},
       {0, 0, 0, 0, 2, 3, 0, 0, 0x12, 0x13, 0, 0}},
      {"source part left of its surface", true, {-1, 0, 2, 1}, true, {0, 0, 0, 0}, {1, 0, 1, 1},
       {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"entirely outside", false, {}, true, {4, 0, 0, 0}, {4, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  uint32_t pixels[6] = {1, 2, 3, 0x11, 0x12, 0x13};
  SDL_Surface* source =
      SDL_CreateRGBSurfaceFrom(pixels, 3, 2, 32, 12, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
  ASSERT_NE(source, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Surface* target =
        SDL_CreateRGBSurface(0, 4, 3, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    ASSERT_NE(target, nullptr);
    SDL_Rect sourceRect = c.source;
    SDL_Rect targetRect = c.target;
    ASSERT_EQ(SDL_UpperBlit(source, c.hasSource ? &sourceRect : nullptr, target,
                            c.hasTarget ? &targetRect : nullptr),
              0);
    if (c.hasTarget) {
      EXPECT_EQ(targetRect.x, c.drawn.x);
      EXPECT_EQ(targetRect.y, c.drawn.y);
      EXPECT_EQ(targetRect.w, c.drawn.w);
      EXPECT_EQ(targetRect.h, c.drawn.h);
    }
    std::array<uint32_t, 12> picture{};
    for (int i = 0; i < 12; ++i) picture[size_t(i)] = pixelAt(target, i % 4, i / 4);
    EXPECT_EQ(picture, c.picture);
    SDL_FreeSurface(target);
  }
  SDL_FreeSurface(source);
}

TEST_F(HeadlessTest, BlitBlendsASurfaceThatStillHasItsAlpha) {
  // Without the screen-format copy, an image whose top bytes are 0 would vanish.
  SDL_Surface* screen = SDL_SetVideoMode(2, 1, 0, 0);
  ASSERT_NE(screen, nullptr);
  uint32_t image[2] = {0x00FF0000, 0xFF00FF00};  // alpha 0, then alpha 255
  SDL_Surface* frame = SDL_CreateRGBSurfaceFrom(image, 2, 1, 32, 8, 0x00FF0000, 0x0000FF00,
                                                0x000000FF, 0xFF000000);
  ASSERT_NE(frame, nullptr);
  pixelAt(screen, 0, 0) = pixelAt(screen, 1, 0) = 0x123456;
  ASSERT_EQ(SDL_UpperBlit(frame, nullptr, screen, nullptr), 0);
  EXPECT_EQ(pixelAt(screen, 0, 0), 0x123456u);
  EXPECT_EQ(pixelAt(screen, 1, 0), 0x00FF00u);

  SDL_Surface* opaque = SDL_DisplayFormat(frame);
  ASSERT_EQ(SDL_UpperBlit(opaque, nullptr, screen, nullptr), 0);
  EXPECT_EQ(pixelAt(screen, 0, 0), 0xFF0000u);
  EXPECT_EQ(pixelAt(screen, 1, 0), 0x00FF00u);

  EXPECT_EQ(SDL_UpperBlit(nullptr, nullptr, screen, nullptr), -1);
  EXPECT_EQ(SDL_UpperBlit(opaque, nullptr, nullptr, nullptr), -1);
  ASSERT_EQ(SDL_LockSurface(screen), 0);
  EXPECT_EQ(SDL_UpperBlit(opaque, nullptr, screen, nullptr), -1) << "locked";
  SDL_UnlockSurface(screen);
  SDL_FreeSurface(opaque);
  SDL_FreeSurface(frame);
}

TEST_F(HeadlessTest, SurfacesAreZeroFilledAnd32BitOnly) {
  SDL_Surface* surface = SDL_CreateRGBSurface(0, 5, 3, 32, 0, 0, 0, 0);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->format->Rmask, 0x00FF0000u) << "zero masks mean the screen's";
  EXPECT_EQ(surface->pitch, 20);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(pixelAt(surface, i % 5, i / 5), 0u);
  SDL_FreeSurface(surface);
  EXPECT_EQ(SDL_CreateRGBSurface(0, 5, 3, 16, 0xF800, 0x07E0, 0x001F, 0), nullptr);
  EXPECT_EQ(SDL_CreateRGBSurface(0, -1, 3, 32, 0, 0, 0, 0), nullptr);
  EXPECT_STRNE(SDL_GetError(), "");
  uint32_t pixel = 0;
  EXPECT_EQ(SDL_CreateRGBSurfaceFrom(&pixel, 2, 1, 32, 4, 0, 0, 0, 0), nullptr)
      << "a pitch shorter than a row";
}

void countShown(const SDL_Surface* screen, void* user) {
  auto* seen = static_cast<std::vector<const SDL_Surface*>*>(user);
  seen->push_back(screen);
}

TEST_F(HeadlessTest, OnlyUpdatesOfTheScreenCountAsShownFrames) {
  std::vector<const SDL_Surface*> seen;
  HEADLESSSetShowHook(countShown, &seen);
  SDL_Surface* screen = SDL_SetVideoMode(4, 4, 0, 0);
  SDL_Surface* other = SDL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0);
  SDL_UpdateRect(screen, 0, 0, 0, 0);
  EXPECT_EQ(SDL_Flip(screen), 0);
  SDL_UpdateRect(other, 0, 0, 0, 0);
  EXPECT_EQ(SDL_Flip(other), -1);
  SDL_UpdateRect(nullptr, 0, 0, 0, 0);
  EXPECT_EQ(HEADLESSFramesShown(), 2u);
  EXPECT_EQ(seen, (std::vector<const SDL_Surface*>{screen, screen}));
  SDL_FreeSurface(other);
}

// ---- velk7130-capture ----

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the hidden --stats option prints at the end of a run.
struct Stats {
  unsigned long long shown = 0;
  int ticked = 0;
  long long frames = 0;
  unsigned ms = 0;
  char scene[32] = {};
};

Stats parseStats(const std::string& out) {
  Stats stats;
  const int n = std::sscanf(out.c_str(), "shown %llu ticked %d frames %lld ms %u scene %31s",
                            &stats.shown, &stats.ticked, &stats.frames, &stats.ms, stats.scene);
  EXPECT_EQ(n, 5) << "stats line: " << out;
  return stats;
}

// A fresh directory per test; the capture runs inside it.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "velk-capture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the capture with the arguments (and environment assignments) in the directory.
  RunResult run(const std::string& args, const std::string& env = "") const {
    const std::string command = "cd '" + dir.string() + "' && " + env + " '" VELK_CAPTURE "' " +
                                args + " >out.txt 2>err.txt </dev/null";
    const int raw = std::system(command.c_str());
    RunResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "out.txt"),
                     readFile(dir / "err.txt")};
    fs::remove(dir / "out.txt");
    fs::remove(dir / "err.txt");
    return result;
  }

  // Every file the run left in the directory, by name.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes an executable ffmpeg into bin/ with the shell body; returns the PATH to use.
  std::string fakeEncoder(const std::string& body) const {
    fs::create_directory(dir / "bin");
    const fs::path script = dir / "bin" / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\nfor last; do :; done\nout=\"${last#file:}\"\n" << body;
    fs::permissions(script, fs::perms::owner_all);
    return "PATH='" + (dir / "bin").string() + ":/usr/bin:/bin'";
  }

  fs::path dir;
};

TEST_F(CaptureTest, ShowEndsThroughItsQuitPathWithThirtyTwoFadeSteps) {
  // Every run shows the start-up fade (32), its frames, then the quit fade (32).
  const struct {
    const char* args;
    unsigned long long shown;
    int ticked;
    unsigned ms;
  } cases[] = {
      {"--frames 100", 32 + 99 + 32, 99, 3960},
      {"--frames 100 --fps 50", 32 + 99 + 32, 99, 1980},
      // Output at 50 while the show runs at 25: the Escape at 980 ms is polled at 1000.
      {"--frames 50 --rate 50", 32 + 25 + 32, 25, 1000},
      // 50 ms of work per shown frame: the start-up fade alone takes 1600 ms.
      {"--frames 100 --work 50", 32 + 48 + 32, 48, 1600 + 48 * 50 + 32 * 50},
      {"--frames 200 --keys 50:escape", 32 + 50 + 32, 50, 2000},
      {"--frames 200 --keys 50:q", 32 + 50 + 32, 50, 2000},
      {"--frames 200 --keys 50:Q", 32 + 50 + 32, 50, 2000},
      {"--frames 200 --keys 50:quit", 32 + 50 + 32, 50, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult result = run(std::string(c.args) + " --stats --quiet");
    ASSERT_EQ(result.status, 0) << result.err;
    const Stats stats = parseStats(result.out);
    EXPECT_EQ(stats.shown, c.shown);
    EXPECT_EQ(stats.ticked, c.ticked);
    EXPECT_EQ(stats.ms, c.ms);
    EXPECT_STREQ(stats.scene, "words");
  }
}

TEST_F(CaptureTest, SpaceEndsTheSceneAfterItsFrame) {
  const RunResult result = run("--frames 30 --keys 10:space --stats --quiet");
  ASSERT_EQ(result.status, 0) << result.err;
  const Stats stats = parseStats(result.out);
  EXPECT_STREQ(stats.scene, "objects");
  // Frame 10 of the words scene is still shown, then the objects scene fades in.
  EXPECT_EQ(stats.shown, 32u + 29 + 32 + 32);
  EXPECT_EQ(stats.ticked, 29);
}

TEST_F(CaptureTest, SameArgumentsGiveIdenticalFiles) {
  const std::string args = "--frames 120 --keys 20:g,40:b,60:m,80:8 --quiet";
  ASSERT_EQ(run(args + " --video a.y4m --wav a.wav").status, 0);
  ASSERT_EQ(run(args + " --video b.y4m --wav b.wav").status, 0);
  const std::string video = readFile(dir / "a.y4m");
  ASSERT_FALSE(video.empty());
  EXPECT_TRUE(video == readFile(dir / "b.y4m"));
  EXPECT_TRUE(readFile(dir / "a.wav") == readFile(dir / "b.wav"));
}

TEST_F(CaptureTest, KeysWithoutACommandChangeNothing) {
  const std::string base = "--frames 120 --quiet";
  ASSERT_EQ(run(base + " --video plain.y4m --wav plain.wav").status, 0);
  ASSERT_EQ(run(base + " --keys 10:f2,20:f7,30:kp5,40:1,50:2,60:3,70:4,80:7,90:9,100:left,"
                       "110:lshift --video keyed.y4m --wav keyed.wav")
                .status,
            0);
  ASSERT_EQ(run(base + " --keys 10:g --video glow.y4m").status, 0);
  const std::string plain = readFile(dir / "plain.y4m");
  EXPECT_TRUE(plain == readFile(dir / "keyed.y4m"));
  EXPECT_TRUE(readFile(dir / "plain.wav") == readFile(dir / "keyed.wav"));
  EXPECT_FALSE(plain == readFile(dir / "glow.y4m")) << "a key with a command does show";
}

uint32_t little32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}

uint16_t little16(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

TEST_F(CaptureTest, WavLastsExactlyAsLongAsTheCapture) {
  const struct {
    const char* args;
    uint32_t samples;
  } cases[] = {
      {"--frames 100", 100 * 1764},
      {"--frames 100 --rate 50", 100 * 882},
      {"--seconds 1.5 --rate 50", 66150},
      {"--seconds 1.5", 38 * 1764},  // whole frames: 37.5 rounds to 38
      {"--frames 100 --work 60", 100 * 1764},          // the clock runs past the end
      {"--frames 100 --keys 20:escape", 21 * 1764},  // the show quits at frame 20
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(run(std::string(c.args) + " --quiet --wav out.wav").status, 0);
    const std::string wav = readFile(dir / "out.wav");
    ASSERT_EQ(wav.size(), 44 + 2 * size_t(c.samples));
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(little32(wav, 4), 36 + 2 * c.samples);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little16(wav, 20), 1);      // integer PCM
    EXPECT_EQ(little16(wav, 22), 1);      // mono
    EXPECT_EQ(little32(wav, 24), 44100u);
    EXPECT_EQ(little16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(little32(wav, 40), 2 * c.samples);
    EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos) << "the music plays";
  }
}

// The planes of Y4M frame i, and the header.
struct Y4M {
  std::string header;
  std::vector<std::string> frames;
};

Y4M readY4M(const std::string& bytes, size_t frameBytes) {
  Y4M video;
  const size_t end = bytes.find('\n');
  video.header = bytes.substr(0, end);
  for (size_t at = end + 1; at < bytes.size(); at += 6 + frameBytes) {
    EXPECT_EQ(bytes.substr(at, 6), "FRAME\n");
    video.frames.push_back(bytes.substr(at + 6, frameBytes));
  }
  return video;
}

TEST_F(CaptureTest, VideoFramesHoldTheLastPictureShownAtTheirTime) {
  constexpr size_t plane = 256 * 256;
  ASSERT_EQ(run("--frames 40 --rate 50 --quiet --video fast.y4m").status, 0);
  const Y4M fast = readY4M(readFile(dir / "fast.y4m"), 3 * plane);
  EXPECT_EQ(fast.header, "YUV4MPEG2 W256 H256 F50:1 Ip A1:1 C444 XCOLORRANGE=FULL");
  ASSERT_EQ(fast.frames.size(), 40u);
  // The show draws every 40 ms: frames 2k and 2k + 1 hold the same picture.
  bool moved = false;
  for (size_t k = 0; 2 * k + 1 < fast.frames.size(); ++k) {
    EXPECT_TRUE(fast.frames[2 * k] == fast.frames[2 * k + 1]) << "frame " << 2 * k;
    if (2 * k + 2 < fast.frames.size()) moved |= fast.frames[2 * k + 1] != fast.frames[2 * k + 2];
  }
  EXPECT_TRUE(moved);

  // At the output's own rate the closing fade-out is the last frame: black.
  ASSERT_EQ(run("--frames 30 --quiet --video even.y4m").status, 0);
  const Y4M even = readY4M(readFile(dir / "even.y4m"), 3 * plane);
  ASSERT_EQ(even.frames.size(), 30u);
  const std::string black = std::string(plane, '\0') + std::string(2 * plane, '\x80');
  EXPECT_TRUE(even.frames.back() == black);
  EXPECT_FALSE(even.frames[28] == black);
}

TEST_F(CaptureTest, ScaleEnlargesEverySampleByNearestNeighbour) {
  ASSERT_EQ(run("--frames 12 --quiet --video one.y4m").status, 0);
  ASSERT_EQ(run("--frames 12 --quiet --scale 3 --video three.y4m").status, 0);
  const Y4M one = readY4M(readFile(dir / "one.y4m"), 3 * 256 * 256);
  const Y4M three = readY4M(readFile(dir / "three.y4m"), 3 * 768 * 768);
  EXPECT_EQ(three.header, "YUV4MPEG2 W768 H768 F25:1 Ip A1:1 C444 XCOLORRANGE=FULL");
  ASSERT_EQ(one.frames.size(), 12u);
  ASSERT_EQ(three.frames.size(), 12u);
  const std::string& small = one.frames[10];
  const std::string& large = three.frames[10];
  size_t mismatches = 0;
  for (size_t p = 0; p < 3; ++p) {
    for (size_t y = 0; y < 768; ++y) {
      for (size_t x = 0; x < 768; ++x) {
        mismatches += large[p * 768 * 768 + y * 768 + x] !=
                      small[p * 256 * 256 + (y / 3) * 256 + x / 3];
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_NE(small.find_first_not_of('\0'), std::string::npos) << "the frame is not empty";
}

// Width and height from a PNG file's header, 0 x 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  if (bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto big = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(bytes[at + i]);
    return v;
  };
  return {big(16), big(20)};
}

TEST_F(CaptureTest, PngFramesAreWrittenForTheChosenFrames) {
  const struct {
    const char* args;
    std::vector<std::string> files;
    uint32_t side;
  } cases[] = {
      {"--every 4", {"frame-000000.png", "frame-000004.png", "frame-000008.png"}, 256},
      {"--shots 9,0,5,5 --scale 2", {"frame-000000.png", "frame-000005.png", "frame-000009.png"},
       512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(dir / "shots");
    ASSERT_EQ(run(std::string("--frames 10 --quiet --png shots ") + c.args).status, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "shots")) {
      names.push_back(entry.path().filename().string());
      EXPECT_EQ(pngSize(readFile(entry.path())), std::make_pair(c.side, c.side));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.files);
  }
}

TEST_F(CaptureTest, BadArgumentsExitTwoAndLeaveNoFile) {
  const std::string outputs = " --video v.y4m --wav a.wav --png shots --every 2";
  const struct {
    const char* args;
    bool withOutputs;
  } cases[] = {
      {"", true},
      {"--frames 0", true},
      {"--frames 10 --seconds 1", true},
      {"--seconds -1", true},
      {"--frames 10 --rate 30", true},
      {"--frames 10 --fps 60", true},
      {"--frames 10 --scale 9", true},
      {"--frames 10 --work -1", true},
      {"--frames 10 --keys 3:h", true},
      {"--frames 10 --keys 10:g", true},
      {"--frames 10 --keys 3g", true},
      {"--frames 10 --scene disco", true},
      {"--frames 10 --bogus", true},
      {"--frames 10 extra", true},
      {"--frames 10 --video v.avi --wav a.wav", false},
      {"--frames 10 --png shots --wav a.wav", false},
      {"--frames 10 --every 2 --wav a.wav", false},
      {"--frames 10 --png shots --every 2 --shots 1 --wav a.wav", false},
      {"--frames 10 --png shots --shots 3,x --wav a.wav", false},
      {"--frames 10 --png shots --shots 10 --wav a.wav", false},
      {"--wav a.wav --frames", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult result = run(std::string(c.args) + (c.withOutputs ? outputs : ""));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(entries(), std::vector<std::string>{});
  }
}

TEST_F(CaptureTest, Mp4NeedsAnEncoderOnPath) {
  const RunResult result = run("--frames 10 --video v.mp4 --wav a.wav", "PATH=/nonexistent");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("ffmpeg"), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(CaptureTest, Mp4FramesArePipedToTheEncoder) {
  const std::string path = fakeEncoder("cat > \"$out\"\n");
  const RunResult result = run("--frames 10 --scale 2 --quiet --video 'odd '\\''name.mp4'", path);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::file_size(dir / "odd 'name.mp4"), 10u * 512 * 512 * 4);
}

TEST_F(CaptureTest, FailedWriteExitsOneAndRemovesTheRunsFiles) {
  const std::string path = fakeEncoder("cat > \"$out\"\nexit 1\n");
  const struct {
    const char* name;
    std::string environment;
    const char* video;
  } cases[] = {
      {"the encoder fails at the end", path, "v.mp4"},
      {"the file-size limit stops the video mid-run", "ulimit -f 200 &&", "v.y4m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run(std::string("--frames 40 --quiet --wav a.wav --png shots "
                                             "--every 3 --video ") + c.video,
                                 c.environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(c.video), std::string::npos) << result.err;
    EXPECT_EQ(entries(), (std::vector<std::string>{"bin", "bin/ffmpeg"}));
  }
}

}  // namespace
