// The built-in texts, embedded from data/ when the program is built.
#pragma once

#include <cstdint>

extern const char BUILTINFont[];    // the line font in the shape text format
extern const char BUILTINShapes[];  // the shape library in the shape text format
extern const char BUILTINScroll[];  // the scroll text of the scrollers scene
extern const char* const BUILTINWords[];  // the words scene's word list
extern const int32_t BUILTINWordsCount;
