// The headless back end: virtual clock and its hooks, the scripted event queue, the
// audio device driven by the clock, surfaces and blits, shown frames.

#include "headless/headless.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Each test calls SDL's own functions and the HEADLESS controls side by side, on a clock that
// moves only when the test delays or shows a frame. A test scripts its input (keys, work time, an
// open audio device), moves the clock, then checks what came out of polls, callbacks, hooks or
// pixels. Hooks and the audio callback are plain functions with a user pointer, so the recorders
// here append to a vector or log that the test body owns. All of this is state of the whole
// process, which is why a reset comes before and after each test.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override { HEADLESSReset(); }
  // Runs when the body's locals are already gone, so a time hook or audio callback left in place
  // would point at a dead vector or log. The reset drops both before anything moves the clock
  // again.
  void TearDown() override { HEADLESSReset(); }
};

// ---- Clock ----

struct Move {
  uint32_t from;
  uint32_t to;
  // Equal to `from` when the hook runs before the clock is moved, and to `to` if it ran after.
  uint32_t ticksSeen;  // SDL_GetTicks inside the hook
};

// The user pointer must be the vector given to HEADLESSSetTimeHook; it is cast back without a
// check.
void recordMove(uint32_t from, uint32_t to, void* user) {
  static_cast<std::vector<Move>*>(user)->push_back(Move{from, to, SDL_GetTicks()});
}

TEST_F(Headless, OnlyDelaysAndWorkTimeMoveTheClock) {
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
  // The update and the flip each cost the 7 ms of work time: 15 + 7 + 7 = 29.
  EXPECT_EQ(SDL_GetTicks(), 29u);
  // The update made before the work time was set counts as well; a frame is counted whether or not
  // it takes time.
  EXPECT_EQ(HEADLESSFramesShown(), 3u);
}

TEST_F(Headless, TimeHookSeesEveryMoveBeforeItHappens) {
  std::vector<Move> moves;
  HEADLESSSetTimeHook(recordMove, &moves);
  SDL_Delay(10);
  SDL_Delay(0);  // no move, no call
  HEADLESSSetWorkTime(5);
  SDL_UpdateRect(SDL_SetVideoMode(4, 4, 0, 0), 0, 0, 0, 0);
  // One call for the 10 ms delay and one for the 5 ms of work time, which passes through the same
  // hook as a delay.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].from, 0u);
  EXPECT_EQ(moves[0].to, 10u);
  EXPECT_EQ(moves[0].ticksSeen, 0u);
  EXPECT_EQ(moves[1].from, 10u);
  EXPECT_EQ(moves[1].to, 15u);
  EXPECT_EQ(moves[1].ticksSeen, 10u);
}

TEST_F(Headless, ResetForgetsEverything) {
  std::vector<Move> moves;
  HEADLESSSetTimeHook(recordMove, &moves);
  HEADLESSSetWorkTime(9);
  SDL_Surface* screen = SDL_SetVideoMode(4, 4, 0, 0);
  SDL_UpdateRect(screen, 0, 0, 0, 0);
  // Due at time 0, so the poll after the reset would return it at once if the queue were kept.
  HEADLESSQueueKey(0, SDLK_a);
  HEADLESSReset();
  // The update above has already recorded its 9 ms move. Emptying the vector here means that
  // anything found in it later came from a hook that outlived the reset.
  moves.clear();

  EXPECT_EQ(SDL_GetTicks(), 0u);
  EXPECT_EQ(HEADLESSScreen(), nullptr);
  EXPECT_EQ(HEADLESSFramesShown(), 0u);
  SDL_Event event;
  EXPECT_EQ(SDL_PollEvent(&event), 0);
  SDL_Delay(3);
  EXPECT_TRUE(moves.empty());
  SDL_UpdateRect(SDL_SetVideoMode(4, 4, 0, 0), 0, 0, 0, 0);
  // Still the 3 ms of the delay; a work time that was kept would make it 12.
  EXPECT_EQ(SDL_GetTicks(), 3u) << "work time was reset";
}

// ---- Events ----

// One delivered event and the drain (run of polls until 0) it came in.
struct Delivered {
  // Counts from 0, and equals the clock in milliseconds when the draining starts right after a
  // reset.
  int drain;
  Uint8 type;
  SDLKey symbol;
};

// Drains the queue once per virtual millisecond for `milliseconds`.
std::vector<Delivered> drainEach(uint32_t milliseconds) {
  // The clock moves by one only after a drain has come up empty, so a release held back until the
  // clock moves shows up under the next drain number.
  std::vector<Delivered> out;
  SDL_Event event;
  for (uint32_t drain = 0; drain < milliseconds; ++drain) {
    while (SDL_PollEvent(&event) != 0) {
      // A quit event carries no key, and the event is a union, so its key field must not be read;
      // a fixed symbol stands in for it.
      const SDLKey symbol = event.type == SDL_QUIT ? SDLK_UNKNOWN : event.key.keysym.sym;
      out.push_back(Delivered{static_cast<int>(drain), event.type, symbol});
    }
    SDL_Delay(1);
  }
  return out;
}

TEST_F(Headless, QueuedKeyArrivesAtItsTimeAsPressThenRelease) {
  HEADLESSQueueKey(100, SDLK_q, KMOD_LSHIFT);
  SDL_Event event;
  SDL_Delay(99);
  // At 99 ms the key is still one millisecond away; the next delay brings the clock to exactly
  // 100, which already counts as due.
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

TEST_F(Headless, EventsComeInTimeOrderThenInQueueOrder) {
  HEADLESSQueueKey(5, SDLK_a);
  // Queued after the key for 5 ms but due at 2, so it must overtake it.
  HEADLESSQueueQuit(2);
  HEADLESSQueueKey(5, SDLK_b);
  HEADLESSQueueKey(6, SDLK_c);
  // The same key as the first one queued, so drain 6 holds both the release of the earlier press
  // and a new press of it.
  HEADLESSQueueKey(6, SDLK_a);
  // Keys due together are all pressed in one drain; each release waits for the
  // clock to move and comes in the order pressed, before the presses due then.
  const std::vector<Delivered> got = drainEach(10);
  const std::vector<Delivered> want = {
      {2, SDL_QUIT, SDLK_UNKNOWN}, {5, SDL_KEYDOWN, SDLK_a}, {5, SDL_KEYDOWN, SDLK_b},
      {6, SDL_KEYUP, SDLK_a},      {6, SDL_KEYUP, SDLK_b},   {6, SDL_KEYDOWN, SDLK_c},
      {6, SDL_KEYDOWN, SDLK_a},    {7, SDL_KEYUP, SDLK_c},   {7, SDL_KEYUP, SDLK_a}};
  // Stops the test on a mismatch, since the loop below indexes `got` by the length of `want`.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "event " << i);
    EXPECT_EQ(got[i].drain, want[i].drain);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].symbol, want[i].symbol);
  }
}

TEST_F(Headless, PushedEventIsDeliveredAtOnceBehindTheDueOnes) {
  // Not due for another 100 ms, so it must not hold up the event pushed below.
  HEADLESSQueueKey(100, SDLK_x);
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  ASSERT_EQ(SDL_PushEvent(&user), 0);
  EXPECT_EQ(SDL_PollEvent(nullptr), 1) << "a peek leaves the event queued";
  SDL_Event event;
  ASSERT_EQ(SDL_PollEvent(&event), 1);
  EXPECT_EQ(event.type, SDL_USEREVENT);
  EXPECT_EQ(SDL_PollEvent(&event), 0);

  // The key is now due but not yet polled. It still comes before the event pushed after it,
  // although that push is the newer call only by order and not by a set time.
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
  // Serves the device callback and the audio hook at once, both of which get its address as their
  // user pointer. It must therefore outlive the open device or the next reset.
  explicit AudioLog(Uint8 silenceByte) : silence(silenceByte) {}
  Uint8 silence;              // what every buffer must hold when the callback starts
  int calls = 0;
  bool alwaysSilentFirst = true;
  // Grows in step with hookFirstBytes: entry i of both belongs to the i-th buffer the hook saw.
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
  // memset keeps only the low byte, so call 256 writes 0 and call 257 writes 1. The byte names the
  // call uniquely only in runs of up to 255 buffers.
  std::memset(stream, log->calls, size_t(length));
}

// Keeps the first byte because the callback fills the whole buffer with its call number. Seeing
// that number here, and not silence, shows that the hook runs after the callback.
void recordAudio(const uint8_t* bytes, int length, void* user) {
  auto* log = static_cast<AudioLog*>(user);
  log->hookLengths.push_back(length);
  log->hookFirstBytes.push_back(bytes[0]);
}

// Asks for one channel of 4096 samples, which is 8192 bytes in the 16-bit format and 4096 in the
// 8-bit one. The device starts paused, so callers must unpause it before any buffer falls due.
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

TEST_F(Headless, BuffersFallDueOnTheSampleClockWithoutDrift) {
  AudioLog log(0);
  ASSERT_EQ(openAudio(log), 0);
  SDL_PauseAudio(0);
  // Buffer k falls due at (k + 1) * 4096 / 44100 s: 92.88 ms, 1000 buffers at
  // 92879.8 ms. A whole-millisecond period would be off by a buffer within seconds.
  const struct {
    uint32_t at;
    int calls;
  } cases[] = {{92, 0}, {93, 1}, {185, 1}, {186, 2}, {92879, 999}, {92880, 1000}};
  // The times are absolute, so each delay covers only what is left to reach them. Buffer 2, for
  // example, is due at 185.76 ms: not yet played at 185, played at 186.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << " ms");
    SDL_Delay(c.at - SDL_GetTicks());
    EXPECT_EQ(log.calls, c.calls);
  }
  HEADLESSPumpAudio();
  EXPECT_EQ(log.calls, 1001) << "a pumped buffer plays at once";
  // The 1001st buffer on the clock's own schedule is due at 92972.7 ms and the one after it at
  // 93065.6, so exactly one more call is expected by 92974.
  SDL_Delay(92974 - SDL_GetTicks());
  EXPECT_EQ(log.calls, 1002) << "and leaves the clock's schedule as it was";
}

TEST_F(Headless, EveryBufferStartsAsSilenceAndThenReachesTheAudioHook) {
  const struct {
    Uint16 format;
    Uint8 silence;
    int bytes;
  } cases[] = {{AUDIO_S16LSB, 0x00, 8192}, {AUDIO_U8, 0x80, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format);
    // Closes the device of the previous round, since a second open would be refused, and puts the
    // clock back to 0 so that both formats are timed alike.
    HEADLESSReset();
    AudioLog log(c.silence);
    HEADLESSSetAudioHook(recordAudio, &log);
    ASSERT_EQ(openAudio(log, c.format), 0);
    SDL_PauseAudio(0);
    SDL_Delay(500);
    // 500 ms divided by 92.88 ms is 5.38, so five whole buffers have fallen due.
    EXPECT_EQ(log.calls, 5);
    EXPECT_TRUE(log.alwaysSilentFirst);
    EXPECT_EQ(log.hookLengths, std::vector<int>(5, c.bytes));
    EXPECT_EQ(log.hookFirstBytes, (std::vector<Uint8>{1, 2, 3, 4, 5}));
  }
}

TEST_F(Headless, PausedLockedAndClosedDevicesPlayNothing) {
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
  // The two buffers due at 92.88 and 185.76 ms after the unpause were held back and play on
  // unlocking, with no further move of the clock. Counting from the opening instead would give
  // four by 400 ms.
  EXPECT_EQ(log.calls, 2) << "counted from the unpause at 200 ms";
  SDL_CloseAudio();
  SDL_Delay(1000);
  HEADLESSPumpAudio();
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(openAudio(log), 0) << "a closed device opens again";
}

TEST_F(Headless, QuitClosesTheAudioDeviceAndTheScreen) {
  AudioLog log(0);
  ASSERT_EQ(SDL_Init(SDL_INIT_EVERYTHING), 0);
  ASSERT_NE(SDL_SetVideoMode(16, 16, 0, 0), nullptr);
  ASSERT_EQ(openAudio(log), 0);
  // Unpaused on purpose: without the quit, the 1000 ms below would bring ten callbacks, so a count
  // of 0 shows that the device was closed.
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

TEST_F(Headless, VideoModeIsA32BitScreenReusedAtTheSameSize) {
  SDL_Surface* screen = SDL_SetVideoMode(256, 256, 0, SDL_ANYFORMAT | SDL_HWSURFACE);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(HEADLESSScreen(), screen);
  EXPECT_EQ(screen->format->BitsPerPixel, 32);
  EXPECT_EQ(screen->format->Rmask, 0x00FF0000u);
  EXPECT_EQ(screen->format->Gmask, 0x0000FF00u);
  EXPECT_EQ(screen->format->Bmask, 0x000000FFu);
  EXPECT_EQ(screen->format->Amask, 0u);
  EXPECT_EQ(screen->pitch, 1024);
  EXPECT_EQ(screen->flags & SDL_DOUBLEBUF, 0u);

  // Leaves a mark to tell a cleared screen from an untouched one, since the next call is expected
  // to return the same pointer.
  pixelAt(screen, 3, 2) = 0x123456;
  SDL_FreeSurface(screen);  // the screen belongs to the video mode
  EXPECT_EQ(SDL_SetVideoMode(256, 256, 0, SDL_ANYFORMAT | SDL_HWSURFACE), screen);
  EXPECT_EQ(pixelAt(screen, 3, 2), 0u) << "a new mode starts black";

  SDL_Surface* small = SDL_SetVideoMode(16, 8, 0, SDL_DOUBLEBUF);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->w, 16);
  EXPECT_EQ(small->h, 8);
  EXPECT_NE(small->flags & SDL_DOUBLEBUF, 0u);
  // A width of 0 and a depth of 16 bits are both refused, and neither attempt may replace the 16 x
  // 8 screen.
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

TEST_F(Headless, DisplayFormatMakesAnOpaqueCopyInTheScreenFormat) {
  // Two rows of three pixels, laid over a buffer four pixels wide.
  uint32_t image[8] = {0xAA112233, 0x00445566, 0xFF778899, 0xDEAD,
                       0x01000001, 0x00000002, 0x80000003, 0xBEEF};
  // The width is 3 but the pitch is 16 bytes, so the fourth word of each row is padding. A copy
  // that ignored the pitch would take 0xDEAD as the first pixel of row 1.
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
  // The low 24 bits of each source pixel: 0xAA112233 becomes 0x112233, whatever its alpha was.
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
  // With these masks 0x00332211 means red 0x11, green 0x22 and blue 0x33, which is 0x112233 in the
  // screen's order. Copying the word unchanged would leave 0x332211.
  SDL_Surface* other = SDL_CreateRGBSurfaceFrom(swapped, 1, 1, 32, 4, 0x000000FF, 0x0000FF00,
                                                0x00FF0000, 0);
  SDL_Surface* converted = SDL_DisplayFormat(other);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(pixelAt(converted, 0, 0), 0x112233u);
  SDL_FreeSurface(converted);
  SDL_FreeSurface(other);
}

TEST_F(Headless, BlitClipsToBothSurfaces) {
  // Source 3 x 2: row 0 is 1 2 3, row 1 is 0x11 0x12 0x13; the target is 4 x 3.
  struct Case {
    const char* name;
    bool hasSource;
    SDL_Rect source;
    bool hasTarget;
    SDL_Rect target;
    // What the blit writes back into the target rectangle: the part really drawn, after clipping.
    // Checked only when a target rectangle is passed.
    SDL_Rect drawn;
    std::array<uint32_t, 12> picture;
  };
  // The width and height of a target rectangle are ignored on input; only its corner counts. A
  // corner at (-1, -1) drops the first column and row, leaving 0x12 0x13 at (0, 0). A source part
  // starting at x = -1 loses one column and moves the drawing right by one, so pixel 1 lands at
  // (1, 0).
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
    // A fresh target for each case starts zero-filled, so every 0 in the expected picture means a
    // pixel that was not drawn.
    SDL_Surface* target =
        SDL_CreateRGBSurface(0, 4, 3, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    ASSERT_NE(target, nullptr);
    SDL_Rect sourceRect = c.source;
    // The blit overwrites this rectangle, so it works on a copy and the const table keeps its
    // input.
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
    // Reads the 4 x 3 target row by row: index 10 is x = 2, y = 2.
    for (int i = 0; i < 12; ++i) picture[size_t(i)] = pixelAt(target, i % 4, i / 4);
    EXPECT_EQ(picture, c.picture);
    SDL_FreeSurface(target);
  }
  SDL_FreeSurface(source);
}

TEST_F(Headless, BlitBlendsASurfaceThatStillHasItsAlpha) {
  // Without the screen-format copy, an image whose top bytes are 0 would vanish.
  SDL_Surface* screen = SDL_SetVideoMode(2, 1, 0, 0);
  ASSERT_NE(screen, nullptr);
  uint32_t image[2] = {0x00FF0000, 0xFF00FF00};  // alpha 0, then alpha 255
  SDL_Surface* frame = SDL_CreateRGBSurfaceFrom(image, 2, 1, 32, 8, 0x00FF0000, 0x0000FF00,
                                                0x000000FF, 0xFF000000);
  ASSERT_NE(frame, nullptr);
  // A background unlike either image pixel: alpha 0 must leave it as it is, and alpha 255 must
  // replace it fully.
  pixelAt(screen, 0, 0) = pixelAt(screen, 1, 0) = 0x123456;
  ASSERT_EQ(SDL_UpperBlit(frame, nullptr, screen, nullptr), 0);
  EXPECT_EQ(pixelAt(screen, 0, 0), 0x123456u);
  EXPECT_EQ(pixelAt(screen, 1, 0), 0x00FF00u);

  SDL_Surface* opaque = SDL_DisplayFormat(frame);
  ASSERT_EQ(SDL_UpperBlit(opaque, nullptr, screen, nullptr), 0);
  // The copy has no alpha mask, so the red pixel that was invisible above is now drawn.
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

TEST_F(Headless, SurfacesAreZeroFilledAnd32BitOnly) {
  SDL_Surface* surface = SDL_CreateRGBSurface(0, 5, 3, 32, 0, 0, 0, 0);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->format->Rmask, 0x00FF0000u) << "zero masks mean the screen's";
  EXPECT_EQ(surface->pitch, 20);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(pixelAt(surface, i % 5, i / 5), 0u);
  SDL_FreeSurface(surface);
  // Valid 5-6-5 masks, so the depth of 16 bits is what gets this refused.
  EXPECT_EQ(SDL_CreateRGBSurface(0, 5, 3, 16, 0xF800, 0x07E0, 0x001F, 0), nullptr);
  EXPECT_EQ(SDL_CreateRGBSurface(0, -1, 3, 32, 0, 0, 0, 0), nullptr);
  EXPECT_STRNE(SDL_GetError(), "");
  uint32_t pixel = 0;
  // Two 32-bit pixels need 8 bytes and the pitch gives 4. Only one pixel lies behind the pointer,
  // so accepting this would let later reads run past it.
  EXPECT_EQ(SDL_CreateRGBSurfaceFrom(&pixel, 2, 1, 32, 4, 0, 0, 0, 0), nullptr)
      << "a pitch shorter than a row";
}

// Keeps the surface pointer itself, so the test can tell which surface was shown as well as how
// often.
void countShown(const SDL_Surface* screen, void* user) {
  auto* seen = static_cast<std::vector<const SDL_Surface*>*>(user);
  seen->push_back(screen);
}

TEST_F(Headless, OnlyUpdatesOfTheScreenCountAsShownFrames) {
  std::vector<const SDL_Surface*> seen;
  HEADLESSSetShowHook(countShown, &seen);
  SDL_Surface* screen = SDL_SetVideoMode(4, 4, 0, 0);
  SDL_Surface* other = SDL_CreateRGBSurface(0, 4, 4, 32, 0, 0, 0, 0);
  SDL_UpdateRect(screen, 0, 0, 0, 0);
  EXPECT_EQ(SDL_Flip(screen), 0);
  // SDL_UpdateRect returns nothing, so an update of another surface or of null can only be
  // ignored; SDL_Flip has a result and reports -1.
  SDL_UpdateRect(other, 0, 0, 0, 0);
  EXPECT_EQ(SDL_Flip(other), -1);
  SDL_UpdateRect(nullptr, 0, 0, 0, 0);
  // Of the five calls only the update and the flip of the screen count, and the hook saw exactly
  // those two.
  EXPECT_EQ(HEADLESSFramesShown(), 2u);
  EXPECT_EQ(seen, (std::vector<const SDL_Surface*>{screen, screen}));
  SDL_FreeSurface(other);
}

}  // namespace
