// WEBPAGE: what the page and the show say to each other. The page hands over the
// keys of the key table and, in its test mode, reads the music's loop; the show
// tells the page when its sound is open and when it ends.
#pragma once

// Called first in main: lets the page tell the show's end from main's early return
// while the show sleeps, and stop the sound at the end.
void WEBPageStart();
// Called once the show's objects exist: lets the page watch the sound output.
void WEBPageShowStarted();

extern "C" {
// Queues a key-down (down != 0) or key-up of the key code, as the keyboard would.
void WEBKey(int symbol, int down);
// The music loop's 44100 values, hashed as 64-bit FNV-1a over their little-endian
// bytes, in 16 hexadecimal digits; "none" before the music exists.
const char* WEBLoopHash();
}
