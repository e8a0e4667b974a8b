// The headless back end's start-up, errors, virtual clock and hooks. Time only moves
// through SDL_Delay and the optional work time after each shown frame; every move
// plays the audio buffers that fell due on the way.

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"
#include "headless/state.h"

namespace headless {

State state;

void fail(const char* message) {
  std::snprintf(state.error, sizeof state.error, "%s", message);
  HEADLESSError();
}

SDL_Surface* failSurface(const char* message) {
  fail(message);
  return nullptr;
}

int failStatus(const char* message) {
  fail(message);
  return -1;
}

void advanceTo(uint64_t to) {
  if (to <= state.clock) return;
  if (state.timeHook != nullptr) {
    state.timeHook(static_cast<uint32_t>(state.clock), static_cast<uint32_t>(to),
                   state.timeUser);
  }
  state.clock = to;
  playDueBuffers();
}

void markShown() {
  ++state.framesShown;
  if (state.showHook != nullptr) state.showHook(state.screen, state.showUser);
  advanceTo(state.clock + state.workTime);
}

}  // namespace headless

using headless::state;

void HEADLESSReset() {
  SDL_CloseAudio();
  std::free(state.screen);
  // The event queue keeps its storage, so a reset between runs allocates nothing.
  std::vector<headless::Pending> events = std::move(state.events);
  events.clear();
  state = headless::State{};
  state.events = std::move(events);
}

// The virtual clock wraps as SDL's does.
uint32_t HEADLESSTicks() { return static_cast<uint32_t>(state.clock); }

void HEADLESSSetWorkTime(uint32_t milliseconds) { state.workTime = milliseconds; }

SDL_Surface* HEADLESSScreen() { return state.screen; }

uint64_t HEADLESSFramesShown() { return state.framesShown; }

// Each hook setter also clears its hook when given null.
void HEADLESSSetShowHook(HEADLESSShowHook hook, void* user) {
  state.showHook = hook;
  state.showUser = user;
}

void HEADLESSSetAudioHook(HEADLESSAudioHook hook, void* user) {
  state.audioHook = hook;
  state.audioUser = user;
}

void HEADLESSSetTimeHook(HEADLESSTimeHook hook, void* user) {
  state.timeHook = hook;
  state.timeUser = user;
}

void HEADLESSError() {
  velk::report(velk::Switch::Off, "HEADLESS error\n");
}

// Records the subsystems; nothing else needs starting.
int SDL_Init(Uint32 flags) {
  state.initFlags |= flags & SDL_INIT_EVERYTHING;
  return 0;
}

Uint32 SDL_WasInit(Uint32 flags) { return state.initFlags & flags; }

// Closes the audio device and the screen, as the exit handler does.
void SDL_Quit() {
  SDL_CloseAudio();
  std::free(state.screen);
  state.screen = nullptr;
  state.initFlags = 0;
}

char* SDL_GetError() { return state.error; }

Uint32 SDL_GetTicks() { return static_cast<Uint32>(state.clock); }

// Lets virtual time pass; due audio buffers play on the way.
void SDL_Delay(Uint32 ms) { headless::advanceTo(state.clock + ms); }
