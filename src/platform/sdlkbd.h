// SDLKBD: the one keyboard of the process. Each poll drains SDL's event queue into a
// one-byte key code that the main program reads and clears.
#pragma once

#include <cstdint>

struct SDLKBD {
  uint8_t* buffer;  // 8 bytes, owned; byte 0 is the current key code, 0 for none
};

// Returns the instance, creating it on first use; null while no display exists.
SDLKBD* SDLKBDNew();
// Drains the SDL event queue into the key code.
void SDLKBDGetKey(SDLKBD* keyboard);
// Frees the key buffer and the record, nulls the caller's pointer and the instance.
void SDLKBDFree(SDLKBD** keyboard);
