// The built-in texts from data/ and the key help made from the key table. They
// are stored compressed and restored during start-up, before main runs (the
// browser build stores them as they stand), so that every program finds the line
// font, the shape library, the scroll text and the key help as plain
// NUL-terminated text and the word list as one string per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern const char* BUILTINFont;    // the line font in the shape text format
extern const char* BUILTINShapes;  // the shape library in the shape text format
extern const char* BUILTINScroll;  // the scroll text of the scrollers scene
extern const char* BUILTINWords[];  // the words scene's word list
extern const int32_t BUILTINWordsCount;
// One line a key command: its keys, then its help ("  Space  next scene\n").
extern const char* BUILTINKeyHelp;

// Restores a gzip-compressed text of exactly size bytes into text (size + 1
// bytes, NUL-terminated) and returns text; a text that cannot be restored ends
// the process with a line naming it and status 1.
const char* BUILTINRestore(const unsigned char* packed, size_t packedSize, char* text, size_t size,
                           const char* name);
// Ends the process with a line naming the text and status 1: a built-in text is
// not as the build stored it.
[[noreturn]] inline void BUILTINBroken(const char* name) {
  std::fprintf(stderr, "velk7130: cannot restore the built-in text %s\n", name);
  std::exit(1);
}

// Cuts the restored text at its line ends into count strings in place, leaving
// empty lines and carriage returns out, and returns count; another number of
// lines is BUILTINBroken. Both are inline, so that the browser build, which has
// no restoring, splits its words with them too.
inline int32_t BUILTINSplitLines(const char* text, const char** lines, int32_t count, const char* name) {
  // The text is the generated file's own buffer, restored just before.
  char* at = const_cast<char*>(text);
  int32_t found = 0;
  while (*at != '\0') {
    char* end = at;
    while (*end != '\0' && *end != '\n') ++end;
    const bool last = *end == '\0';
    *end = '\0';
    if (end > at && end[-1] == '\r') end[-1] = '\0';
    if (*at != '\0') {
      if (found == count) BUILTINBroken(name);
      lines[found++] = at;
    }
    if (last) break;
    at = end + 1;
  }
  if (found != count) BUILTINBroken(name);
  return count;
}
