// SDLDPY: the one display of the process. It owns the SDL video mode, gives it the
// caption and shows a finished IMG once per frame through a surface laid over the
// image's own pixels, made once per image and mode.
#pragma once

#include <cstdint>

struct IMG;

struct SDLDPY {
  int width;   // width of the open video mode, 0 until one is open
  int height;  // height of the open video mode, 0 until one is open
  int depth;   // bits per pixel of the screen surface SDL returned
};

// Creates the instance and opens a 256 x 256 mode; a second call returns the first.
SDLDPY* SDLDPYNew();
// Chooses the full screen or a window for the modes opened from then on; until it is
// called, modes open in a window.
void SDLDPYSetFullScreen(bool fullScreen);
// Opens a video mode of that size, sets the caption, records size and depth.
void SDLDPYSetMode(SDLDPY* display, int width, int height);
// Shows the image in the top-left corner of the screen.
void SDLDPYShowIMG(SDLDPY* display, IMG* image);
// The image to draw the next frame into in place of the given one: the screen's
// own pixels, locked for drawing until SDLDPYShowIMG shows them, where they are
// laid out as that image's; otherwise the image itself. A frame drawn into the
// screen is shown without a copy.
IMG* SDLDPYTarget(SDLDPY* display, IMG* image);
// Makes the surface over the image that showing it uses, ahead of its first
// showing; the display keeps the surfaces of the last four images shown or
// attached, until the mode changes.
void SDLDPYAttachIMG(SDLDPY* display, IMG* image);
// Frees the record and nulls the caller's pointer and the instance.
void SDLDPYFree(SDLDPY** display);
// Returns the instance, or null while no display exists.
SDLDPY* SDLDPYInstance();
// Reports a misuse ("SDLDPY error") when the module's error switch is on.
void SDLDPYError();
