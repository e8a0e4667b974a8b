// The headless back end: the project's own implementation of the SDL 1.2 calls the
// show makes, linked in place of the SDL library. Time is virtual (only SDL_Delay
// advances it), the screen is an in-memory 32-bit surface, events come from a
// script, and the audio callback is called on the caller's thread for every
// 4096-value buffer that falls due as virtual time passes.
#pragma once

#include <cstdint>

#include <SDL.h>

// Called after every SDL_UpdateRect or SDL_Flip of the screen.
using HEADLESSShowHook = void (*)(const SDL_Surface* screen, void* user);
// Called after every callback buffer with the bytes the device played.
using HEADLESSAudioHook = void (*)(const uint8_t* bytes, int length, void* user);
// Called just before virtual time moves from `from` to `to` (milliseconds).
using HEADLESSTimeHook = void (*)(uint32_t from, uint32_t to, void* user);

// Returns the back end to its start: time 0, no events, no screen, audio closed,
// no hooks, no work time.
void HEADLESSReset();
// The virtual clock in milliseconds.
uint32_t HEADLESSTicks();
// Virtual milliseconds added after every shown frame, as if drawing took that long.
void HEADLESSSetWorkTime(uint32_t milliseconds);
// Queues a key-down and a key-up of the symbol, delivered once the clock reaches at.
void HEADLESSQueueKey(uint32_t at, SDLKey symbol, SDLMod modifiers = KMOD_NONE);
// Queues an SDL_QUIT event, delivered once the clock reaches at.
void HEADLESSQueueQuit(uint32_t at);
// The screen surface of the open video mode, or null.
SDL_Surface* HEADLESSScreen();
// Frames shown so far (SDL_UpdateRect and SDL_Flip calls on the screen).
uint64_t HEADLESSFramesShown();
void HEADLESSSetShowHook(HEADLESSShowHook hook, void* user);
void HEADLESSSetAudioHook(HEADLESSAudioHook hook, void* user);
void HEADLESSSetTimeHook(HEADLESSTimeHook hook, void* user);
// Plays one more device buffer at once, as the device would when it falls due.
void HEADLESSPumpAudio();
// Reports a misuse ("HEADLESS error") when the module's error switch is on; the SDL
// calls also leave their reason in SDL_GetError.
void HEADLESSError();
