// The built-in texts from data/. The line font, the shape library and the scroll
// text are stored compressed and restored during start-up, before main runs, so
// that every program finds them as plain NUL-terminated text.
#pragma once

#include <cstddef>
#include <cstdint>

extern const char* BUILTINFont;    // the line font in the shape text format
extern const char* BUILTINShapes;  // the shape library in the shape text format
extern const char* BUILTINScroll;  // the scroll text of the scrollers scene
extern const char* const BUILTINWords[];  // the words scene's word list
extern const int32_t BUILTINWordsCount;

// Restores a gzip-compressed text of exactly size bytes into text (size + 1
// bytes, NUL-terminated) and returns text; a text that cannot be restored ends
// the process with a line naming it and status 1.
const char* BUILTINRestore(const unsigned char* packed, size_t packedSize, char* text, size_t size,
                           const char* name);
