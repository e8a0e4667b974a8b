// SDLKBD: the one keyboard of the process. Each poll reads SDL's event queue into a
// queue of the keys pressed since the last poll, as many as it has room for; the
// oldest waits in a one-byte key code that the main program reads and clears, then
// asks for the next.
#pragma once

#include <cstdint>

// The keys that wait at most: a poll reads no further event once this many wait, and
// leaves the rest in SDL's queue for the next poll.
inline constexpr int32_t SDLKBDQueueSize = 32;

struct SDLKBD {
  uint8_t* buffer;  // 8 bytes, owned; byte 0 is the current key code, 0 for none
  // Codes pressed and not yet in byte 0, oldest first; the one beyond the queue's
  // size is kept for the Escape of a quit request, which a full queue still takes.
  uint8_t pending[SDLKBDQueueSize + 1];
  int32_t pendingCount;
};

// Returns the instance, creating it on first use; null while no display exists.
SDLKBD* SDLKBDNew();
// Reads SDL's event queue into the pending keys until they are full or it is empty;
// an empty key code takes the oldest.
void SDLKBDGetKey(SDLKBD* keyboard);
// Moves the oldest pending key into the key code (0 when none is left), without polling.
void SDLKBDNextKey(SDLKBD* keyboard);
// Asks for a quit that the next poll reads as Escape; safe in a signal handler.
void SDLKBDRequestQuit();
// Frees the key buffer and the record, nulls the caller's pointer and the instance.
void SDLKBDFree(SDLKBD** keyboard);
