// The built-in texts from data/. They are stored compressed and restored during
// start-up, before main runs, so that every program finds the line font, the
// shape library and the scroll text as plain NUL-terminated text and the word
// list as one string per line.
#pragma once

#include <cstddef>
#include <cstdint>

extern const char* BUILTINFont;    // the line font in the shape text format
extern const char* BUILTINShapes;  // the shape library in the shape text format
extern const char* BUILTINScroll;  // the scroll text of the scrollers scene
extern const char* BUILTINWords[];  // the words scene's word list
extern const int32_t BUILTINWordsCount;

// Restores a gzip-compressed text of exactly size bytes into text (size + 1
// bytes, NUL-terminated) and returns text; a text that cannot be restored ends
// the process with a line naming it and status 1.
const char* BUILTINRestore(const unsigned char* packed, size_t packedSize, char* text, size_t size,
                           const char* name);
// Cuts the restored text at its line ends into count strings in place, leaving
// empty lines and carriage returns out, and returns count; another number of
// lines ends the process with a line naming the text and status 1.
int32_t BUILTINSplitLines(const char* text, const char** lines, int32_t count, const char* name);
