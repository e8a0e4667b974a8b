// SDLNATIVE: what the native show programs settle with the libraries under SDL. A
// lost X connection or window ends the program with one line; a full-screen window
// that no window manager makes full screen is made so; the sound library keeps its
// own diagnostics of a missing sound card to itself. Each library is reached only
// when SDL has loaded it (or would), so other drivers are left alone.
#pragma once

// Installs the handlers of a lost display and of a window destroyed under the
// program, when SDL's X11 driver has loaded Xlib; calling it again changes nothing.
void SDLNATIVECatchLostDisplay();
// Makes SDL's full-screen window cover the X screen when no window manager runs,
// which is what would make it full screen, and has SDL scale the picture into it by
// the largest whole number that fits, centred.
void SDLNATIVEFillScreen();
// Turns the sound library's printing of its errors off (while SDL opens the audio
// device) or back to its default.
void SDLNATIVEQuietSound(bool quiet);
// Before SDL looks for a display: when no Wayland display is named and none can be
// found (XDG_RUNTIME_DIR unset or not a path), SDL's guess at the default one makes
// the Wayland library print a line about XDG_RUNTIME_DIR; this keeps it quiet.
void SDLNATIVEQuietWayland();
