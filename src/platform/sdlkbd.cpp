// SDLKBD: the one keyboard of the process. A poll reads SDL's event queue into a
// queue of pressed keys, so that several keys between two frames all act, in the
// order pressed; the main program takes them one at a time through the key-code
// slot. Once the queue is full, the events after it stay in SDL's queue for the next
// poll, so no key is lost however many come between two frames. Closing the window
// arrives as Escape so that it quits like the key.

#include "platform/sdlkbd.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// A quit asked for from outside the event queue (a signal), read by the next poll.
volatile std::sig_atomic_t quitRequested = 0;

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

// Appends a key code to the pending keys, which the caller has made sure have room.
void push(SDLKBD* keyboard, uint8_t code) { keyboard->pending[keyboard->pendingCount++] = code; }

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

// Reads the event queue while the pending keys have room. Every key-down with a code
// joins them; a key without one (a function, keypad or modifier key) and every key-up
// leave them as they are, so a tap between two polls acts and no key erases another.
// A full queue reads no further event: the rest wait in SDL's queue, in order. A quit
// joins as Escape, and what follows a closed window is read and dropped; a signal's
// request joins behind the keys read, in the place kept for it when they are full.
void SDLKBDGetKey(SDLKBD* keyboard) {
  trace("SDLKBDGetKey_\n");
  if (keyboard == nullptr || keyboard->buffer == nullptr) { trace("ERR no keyboard\n"); return; }
  bool quit = false;
  SDL_Event event;
  while ((quit || keyboard->pendingCount < SDLKBDQueueSize) && SDL_PollEvent(&event) != 0) {
    if (quit) continue;
    if (event.type == SDL_QUIT) {
      quit = true;
      push(keyboard, escape);
    } else if (event.type == SDL_KEYDOWN) {
      const uint8_t code = keyCode(event.key.keysym.sym);
      if (code != 0) push(keyboard, code);
    }
  }
  if (quitRequested != 0) {
    quitRequested = 0;
    // Only an earlier request's Escape takes the kept place, so a full one is a quit already.
    if (!quit && keyboard->pendingCount <= SDLKBDQueueSize) push(keyboard, escape);
  }
  if (keyboard->buffer[0] == 0) SDLKBDNextKey(keyboard);
  trace("_SDLKBDGetKey\n");
}

// Shifts the oldest pending key into byte 0 of the key buffer.
void SDLKBDNextKey(SDLKBD* keyboard) {
  trace("SDLKBDNextKey_\n");
  if (keyboard == nullptr || keyboard->buffer == nullptr) { trace("ERR no keyboard\n"); return; }
  keyboard->buffer[0] = 0;
  if (keyboard->pendingCount > 0) {
    keyboard->buffer[0] = keyboard->pending[0];
    --keyboard->pendingCount;
    std::memmove(keyboard->pending, keyboard->pending + 1, static_cast<size_t>(keyboard->pendingCount));
  }
  trace("_SDLKBDNextKey\n");
}

// Records the request for the next poll; only an atomic store, as a signal handler may do.
void SDLKBDRequestQuit() { quitRequested = 1; }

void SDLKBDFree(SDLKBD** keyboard) {
  trace("SDLKBDFree_\n");
  if (keyboard == nullptr || *keyboard == nullptr) { trace("ERR no keyboard\n"); return; }
  if (*keyboard == instance) instance = nullptr;
  std::free((*keyboard)->buffer);
  std::free(*keyboard);
  *keyboard = nullptr;
  trace("_SDLKBDFree\n");
}
