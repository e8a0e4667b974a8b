// Keyboard over SDL's real event queue (dummy video driver): events pushed between
// two polls and the key code they leave, quit requests read as Escape, and the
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

class SdlkbdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startVideo());
    ASSERT_NE(SDLDPYNew(), nullptr);  // the display, new or the one an earlier test made
    keyboard = SDLKBDNew();
    ASSERT_NE(keyboard, nullptr);
    SDLKBDGetKey(keyboard);  // whatever opening the video mode queued
    keyboard->buffer[0] = 0;
  }

  // Pushes the events and polls once; returns the key code.
  uint8_t poll(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) EXPECT_EQ(SDL_PushEvent(&event), 0);
    SDLKBDGetKey(keyboard);
    return keyboard->buffer[0];
  }

  SDLKBD* keyboard = nullptr;
};

struct PollCase {
  const char* name;
  uint8_t before;  // the key code the last poll left
  std::vector<SDL_Event> events;
  uint8_t expected;
};

TEST_F(SdlkbdTest, OnePollLeavesTheCodeOfItsEvents) {
  const PollCase cases[] = {
      {"Escape", 0, {down(SDLK_ESCAPE)}, 27},
      {"q", 0, {down(SDLK_q)}, 113},
      {"q with shift", 0, {down(SDLK_LSHIFT, KMOD_LSHIFT), down(SDLK_q, KMOD_LSHIFT)}, 113},
      {"space", 0, {down(SDLK_SPACE)}, 32},
      {"a tap between two polls acts", 0, {down(SDLK_5), up(SDLK_5)}, '5'},
      {"the later of two held keys", 0, {down(SDLK_a), down(SDLK_b)}, 'b'},
      {"a release after a press keeps the press", 0, {down(SDLK_a), down(SDLK_b), up(SDLK_a)}, 'b'},
      {"a release alone clears", 'x', {up(SDLK_a)}, 0},
      {"a press after a release", 'x', {up(SDLK_a), down(SDLK_m)}, 'm'},
      {"no events keep the code", 'x', {}, 'x'},
      {"F2", 0, {down(SDLK_F2)}, 0},
      {"F7", 0, {down(SDLK_F7)}, 0},
      {"keypad 5", 0, {down(SDLK_KP5)}, 0},
      {"keypad 9", 0, {down(SDLK_KP9)}, 0},
      {"up arrow", 0, {down(SDLK_UP)}, 0},
      {"closing the window", 0, {quit()}, 27},
      {"quit before a press", 0, {quit(), down(SDLK_a)}, 27},
      {"quit before a release", 0, {down(SDLK_a), quit(), up(SDLK_a)}, 27},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard->buffer[0] = c.before;
    EXPECT_EQ(poll(c.events), c.expected);
    EXPECT_EQ(poll({}), c.expected);  // the queue was drained
  }
}

TEST_F(SdlkbdTest, TapActsOnceWhenTheProgramClearsTheCode) {
  EXPECT_EQ(poll({down(SDLK_g), up(SDLK_g)}), 'g');
  keyboard->buffer[0] = 0;  // the main program acted on it
  EXPECT_EQ(poll({}), 0);
  EXPECT_EQ(poll({down(SDLK_r)}), 'r');
  keyboard->buffer[0] = 0;
  EXPECT_EQ(poll({up(SDLK_r)}), 0);
}

TEST_F(SdlkbdTest, SecondNewReturnsTheSameRecordAndFreeStartsAfresh) {
  EXPECT_EQ(SDLKBDNew(), keyboard);
  EXPECT_EQ(poll({down(SDLK_b)}), 'b');
  SDLKBDFree(&keyboard);
  EXPECT_EQ(keyboard, nullptr);
  SDLKBDFree(&keyboard);  // nothing left to free
  SDLKBDFree(nullptr);
  SDLKBDGetKey(nullptr);
  keyboard = SDLKBDNew();
  ASSERT_NE(keyboard, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(keyboard->buffer[i], 0) << "byte " << i;
}

TEST(SdlkbdDisplayTest, NoKeyboardWhileNoDisplayExists) {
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
