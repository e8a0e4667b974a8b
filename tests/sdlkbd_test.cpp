// Keyboard over SDL's real event queue (dummy video driver): events pushed between
// two polls and the key codes they queue, quit requests read as Escape, and the
// instance that exists only once there is a display.

#include "platform/sdlkbd.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/sdldpy.h"

namespace {

// Brings up SDL's video on the dummy driver, also when run outside CTest.
void startVideo() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
}

SDL_Event keyEvent(Uint8 type, SDLKey symbol, SDLMod modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = symbol;
  event.key.keysym.mod = modifiers;
  return event;
}

SDL_Event down(SDLKey symbol, SDLMod modifiers = KMOD_NONE) { return keyEvent(SDL_KEYDOWN, symbol, modifiers); }
SDL_Event up(SDLKey symbol) { return keyEvent(SDL_KEYUP, symbol); }
SDL_Event quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return event;
}

class Sdlkbd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startVideo());
    ASSERT_NE(SDLDPYNew(), nullptr);  // the display, new or the one an earlier test made
    keyboard = SDLKBDNew();
    ASSERT_NE(keyboard, nullptr);
    SDLKBDGetKey(keyboard);  // whatever opening the video mode queued
    taken();
  }

  // Pushes the events and polls once; returns the key code.
  uint8_t poll(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) EXPECT_EQ(SDL_PushEvent(&event), 0);
    SDLKBDGetKey(keyboard);
    return keyboard->buffer[0];
  }

  // Every code the poll queued, as the main program takes them: read, clear, next.
  std::vector<uint8_t> taken() {
    std::vector<uint8_t> codes;
    while (keyboard->buffer[0] != 0) {
      codes.push_back(keyboard->buffer[0]);
      keyboard->buffer[0] = 0;
      SDLKBDNextKey(keyboard);
    }
    return codes;
  }

  SDLKBD* keyboard = nullptr;
};

struct PollCase {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<uint8_t> codes;  // in the order the program takes them
};

TEST_F(Sdlkbd, OnePollQueuesEveryPressInOrder) {
  const PollCase cases[] = {
      {"Escape", {down(SDLK_ESCAPE)}, {27}},
      {"q", {down(SDLK_q)}, {113}},
      {"q with shift", {down(SDLK_LSHIFT, KMOD_LSHIFT), down(SDLK_q, KMOD_LSHIFT)}, {113}},
      {"space", {down(SDLK_SPACE)}, {32}},
      {"a tap between two polls acts", {down(SDLK_5), up(SDLK_5)}, {'5'}},
      {"two keys in one poll both act, in order", {down(SDLK_g), down(SDLK_b)}, {'g', 'b'}},
      {"two taps", {down(SDLK_g), up(SDLK_g), down(SDLK_b), up(SDLK_b)}, {'g', 'b'}},
      {"the same key twice", {down(SDLK_g), up(SDLK_g), down(SDLK_g)}, {'g', 'g'}},
      {"a release keeps the press", {down(SDLK_a), down(SDLK_b), up(SDLK_a)}, {'a', 'b'}},
      {"a release alone", {up(SDLK_a)}, {}},
      {"a press after a release", {up(SDLK_a), down(SDLK_m)}, {'m'}},
      {"no events", {}, {}},
      {"left shift after g keeps g", {down(SDLK_g), down(SDLK_LSHIFT, KMOD_LSHIFT)}, {'g'}},
      {"F2 after g keeps g", {down(SDLK_g), down(SDLK_F2)}, {'g'}},
      {"F2", {down(SDLK_F2)}, {}},
      {"F7", {down(SDLK_F7)}, {}},
      {"keypad 5", {down(SDLK_KP5)}, {}},
      {"keypad 9", {down(SDLK_KP9)}, {}},
      {"up arrow", {down(SDLK_UP)}, {}},
      {"closing the window", {quit()}, {27}},
      {"keys before a quit act first", {down(SDLK_g), down(SDLK_SPACE), quit()}, {'g', ' ', 27}},
      {"quit before a press", {quit(), down(SDLK_a)}, {27}},
      {"quit before a release", {down(SDLK_a), quit(), up(SDLK_a)}, {'a', 27}},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    poll(c.events);
    EXPECT_EQ(taken(), c.codes);
    EXPECT_EQ(poll({}), 0);  // the queue was drained
  }
}

TEST_F(Sdlkbd, AnUnreadCodeWaitsAndLaterKeysQueueBehindIt) {
  EXPECT_EQ(poll({down(SDLK_SPACE), down(SDLK_g)}), ' ');
  EXPECT_EQ(poll({down(SDLK_b)}), ' ');  // not cleared: still the first key
  EXPECT_EQ(taken(), (std::vector<uint8_t>{' ', 'g', 'b'}));
}

TEST_F(Sdlkbd, AQuitRequestFromASignalIsReadOnceAfterTheKeysBeforeIt) {
  SDL_Event event = down(SDLK_g);
  EXPECT_EQ(SDL_PushEvent(&event), 0);
  SDLKBDRequestQuit();
  SDLKBDRequestQuit();  // two signals before one poll are one request
  SDLKBDGetKey(keyboard);
  EXPECT_EQ(taken(), (std::vector<uint8_t>{'g', 27}));
  EXPECT_EQ(poll({}), 0);
  SDLKBDRequestQuit();
  EXPECT_EQ(poll({quit()}), 27);  // with the window's close request: still one Escape
  EXPECT_EQ(taken(), (std::vector<uint8_t>{27}));
}

// More keys than the queue holds: each poll takes as many as fit, in the order
// pressed, and the rest wait in SDL's queue for the next poll, so none is lost.
TEST_F(Sdlkbd, KeysBeyondAFullQueueWaitForTheNextPoll) {
  std::vector<SDL_Event> events;
  std::vector<uint8_t> pressed;
  for (int i = 0; i < 2 * SDLKBDQueueSize + 3; ++i) {
    const SDLKey symbol = i % 3 == 0 ? SDLK_g : i % 3 == 1 ? SDLK_b : SDLK_u;
    events.push_back(down(symbol));
    pressed.push_back(static_cast<uint8_t>(symbol));
  }
  events.push_back(down(SDLK_F2));  // a key that does nothing takes no place
  events.push_back(quit());
  poll(events);
  std::vector<uint8_t> codes = taken();
  ASSERT_EQ(codes.size(), static_cast<size_t>(SDLKBDQueueSize));
  for (int rest = 0; rest < 2; ++rest) {
    poll({});
    const std::vector<uint8_t> more = taken();
    codes.insert(codes.end(), more.begin(), more.end());
  }
  pressed.push_back(27);  // the closed window, read in its turn
  EXPECT_EQ(codes, pressed);
  EXPECT_EQ(poll({}), 0);
}

// A signal's quit gets in at once, behind the keys read, even when they fill the queue.
TEST_F(Sdlkbd, AFullQueueStillTakesASignalsQuit) {
  SDLKBDRequestQuit();
  poll(std::vector<SDL_Event>(SDLKBDQueueSize + 1, down(SDLK_u)));
  std::vector<uint8_t> expected(SDLKBDQueueSize, 'u');
  expected.push_back(27);
  EXPECT_EQ(taken(), expected);
  poll({});
  EXPECT_EQ(taken(), std::vector<uint8_t>{'u'});  // the key left in SDL's queue
}

TEST_F(Sdlkbd, TapActsOnceWhenTheProgramClearsTheCode) {
  EXPECT_EQ(poll({down(SDLK_g), up(SDLK_g)}), 'g');
  keyboard->buffer[0] = 0;  // the main program acted on it
  EXPECT_EQ(poll({}), 0);
  EXPECT_EQ(poll({down(SDLK_r)}), 'r');
  keyboard->buffer[0] = 0;
  EXPECT_EQ(poll({up(SDLK_r)}), 0);
}

TEST_F(Sdlkbd, SecondNewReturnsTheSameRecordAndFreeStartsAfresh) {
  EXPECT_EQ(SDLKBDNew(), keyboard);
  EXPECT_EQ(poll({down(SDLK_b)}), 'b');
  SDLKBDFree(&keyboard);
  EXPECT_EQ(keyboard, nullptr);
  SDLKBDFree(&keyboard);  // nothing left to free
  SDLKBDFree(nullptr);
  SDLKBDGetKey(nullptr);
  SDLKBDNextKey(nullptr);
  keyboard = SDLKBDNew();
  ASSERT_NE(keyboard, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(keyboard->buffer[i], 0) << "byte " << i;
  EXPECT_EQ(keyboard->pendingCount, 0);
}

TEST(SdlkbdDisplay, NoKeyboardWhileNoDisplayExists) {
  ASSERT_NO_FATAL_FAILURE(startVideo());
  SDLDPY* display = SDLDPYInstance();
  if (display != nullptr) SDLDPYFree(&display);
  EXPECT_EQ(SDLKBDNew(), nullptr);
  display = SDLDPYNew();
  ASSERT_NE(display, nullptr);
  SDLKBD* keyboard = SDLKBDNew();
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(SDLKBDNew(), keyboard);
  SDLDPYFree(&display);
  EXPECT_EQ(SDLKBDNew(), nullptr);
  display = SDLDPYNew();
  EXPECT_EQ(SDLKBDNew(), keyboard);  // the keyboard outlived the display
}

}  // namespace
