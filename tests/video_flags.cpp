// The test programs open the display with the windowed program's flags.
#include "platform/sdldpy.h"

const uint32_t SDLDPYVideoFlags = 0x10000001u;
