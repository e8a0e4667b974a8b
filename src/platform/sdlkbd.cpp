// SDLKBD: the one keyboard of the process. A poll drains SDL's event queue into a
// single key-code slot that the main program reads and clears; closing the window
// arrives as Escape so that it quits like the key.

#include "platform/sdlkbd.h"

#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "platform/sdldpy.h"

#ifndef SDLKBD_TRACE_SWITCH
#define SDLKBD_TRACE_SWITCH 0
#endif

namespace {

constexpr size_t bufferSize = 8;
constexpr uint8_t escape = 27;
constexpr int widestSymbol = 255;  // symbols above are function, keypad and modifier keys

SDLKBD* instance = nullptr;

// Prints one trace line when the module's trace switch is on.
void trace(const char* line) {
  if (SDLKBD_TRACE_SWITCH) std::fputs(line, stdout);
}

// The key code of a symbol: the symbol itself when it fits a byte, else 0, so
// that no function or keypad key can pass for a command key.
uint8_t keyCode(SDLKey symbol) {
  const int value = static_cast<int>(symbol);
  return value >= 0 && value <= widestSymbol ? static_cast<uint8_t>(value) : 0;
}

// The record with its zero-filled key buffer, or null when memory runs out.
SDLKBD* newKeyboard() {
  auto* keyboard = static_cast<SDLKBD*>(std::calloc(1, sizeof(SDLKBD)));
  if (keyboard == nullptr) return nullptr;
  keyboard->buffer = static_cast<uint8_t*>(std::calloc(bufferSize, 1));
  if (keyboard->buffer == nullptr) { std::free(keyboard); return nullptr; }
  return keyboard;
}

}  // namespace

// Returns the instance, creating it once a display exists.
SDLKBD* SDLKBDNew() {
  trace("SDLKBDNew_\n");
  if (SDLDPYInstance() != nullptr && instance == nullptr) {
    instance = newKeyboard();
    if (instance == nullptr) trace("ERR alloc keyboard\n");
  }
  trace("_SDLKBDNew\n");
  return SDLDPYInstance() != nullptr ? instance : nullptr;
}

// Drains the event queue. A key-down sets the code; a key-up clears it only when
// no key-down came before it in this poll, so a tap between two polls still acts;
// a quit request sets Escape and holds it for the rest of the poll.
void SDLKBDGetKey(SDLKBD* keyboard) {
  trace("SDLKBDGetKey_\n");
  if (keyboard == nullptr || keyboard->buffer == nullptr) { trace("ERR no keyboard\n"); return; }
  bool pressed = false;
  bool quit = false;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (quit) continue;
    if (event.type == SDL_QUIT) {
      quit = true;
      keyboard->buffer[0] = escape;
    } else if (event.type == SDL_KEYDOWN) {
      pressed = true;
      keyboard->buffer[0] = keyCode(event.key.keysym.sym);
    } else if (event.type == SDL_KEYUP && !pressed) {
      keyboard->buffer[0] = 0;
    }
  }
  trace("_SDLKBDGetKey\n");
}

// Frees the key buffer and the record and nulls the caller's pointer.
void SDLKBDFree(SDLKBD** keyboard) {
  trace("SDLKBDFree_\n");
  if (keyboard == nullptr || *keyboard == nullptr) { trace("ERR no keyboard\n"); return; }
  if (*keyboard == instance) instance = nullptr;
  std::free((*keyboard)->buffer);
  std::free(*keyboard);
  *keyboard = nullptr;
  trace("_SDLKBDFree\n");
}
