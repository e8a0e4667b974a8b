// The side of SDLDPY that does not depend on where the picture goes, shared by every
// back end of the display: the one record of the process, its making and freeing,
// the mode it records and the part of an image a mode shows.
#pragma once

#include <cstdlib>

#include "imaging/img.h"
#include "platform/sdldpy.h"

namespace velk::dpyrecord {

// The one display of the process, or null.
inline SDLDPY* instance = nullptr;

// Makes a zeroed record the instance; false, after a misuse report, when there is
// an instance already (which stays) or memory ran out (the instance stays null).
inline bool make() {
  if (instance != nullptr) { SDLDPYError(); return false; }
  instance = static_cast<SDLDPY*>(std::calloc(1, sizeof(SDLDPY)));
  if (instance == nullptr) { SDLDPYError(); return false; }
  return true;
}

// Frees the record and nulls the caller's pointer; true when it was the instance,
// whose screen the caller then lets go of.
inline bool release(SDLDPY** display) {
  if (display == nullptr || *display == nullptr) { SDLDPYError(); return false; }
  const bool wasInstance = *display == instance;
  if (wasInstance) instance = nullptr;
  std::free(*display);
  *display = nullptr;
  return wasInstance;
}

// Records the size and depth of the mode that opened.
inline void recordMode(SDLDPY* display, int width, int height, int depth) {
  display->width = width;
  display->height = height;
  display->depth = depth;
}

// The part of the image that fits the mode, through w and h; false when the image
// cannot be shown at all (and a misuse has been reported when it is one).
inline bool shownPart(const SDLDPY* display, const IMG* image, bool screenOpen, int& w, int& h) {
  if (display == nullptr || display != instance) { SDLDPYError(); return false; }
  if (image == nullptr || image->pixels == nullptr) { SDLDPYError(); return false; }
  if (!screenOpen) return false;
  w = image->width < display->width ? image->width : display->width;
  h = image->height < display->height ? image->height : display->height;
  return w > 0 && h > 0;
}

}  // namespace velk::dpyrecord
