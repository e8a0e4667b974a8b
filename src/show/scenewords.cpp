// Scene: words. Every sixteenth frame one word of the word list is written at a
// random scale and place; with the fade on, the words sink into the dark as trails.

#include <cstring>

#include "foundation/random.h"
#include "imaging/img.h"
#include "show/builtin.h"
#include "show/demo.h"
#include "show/scenes.h"
#include "vector/lfont.h"
#include "vector/vec2d.h"

// Writes one random word; the draws are scale, word, y, x. A word too wide for
// the picture at its scale is not written this time.
void SceneWordsDraw() {
  LFONT* writer = demo.writer;
  writer->target = demo.frame;
  writer->angle = 0;
  const int32_t s = (velk::rand() & 3) + 1;
  writer->scale->x = s;
  writer->scale->y = s;
  const char* word = BUILTINWords[velk::rand() % BUILTINWordsCount];
  if (DemoHeight - 16 * s <= 0) return;
  const int32_t y = velk::rand() % (DemoHeight - 16 * s);
  const int32_t width = static_cast<int32_t>(std::strlen(word)) * 16 * s;
  if (DemoWidth - width <= 0) return;
  writer->position->x = velk::rand() % (DemoWidth - width);
  writer->position->y = y;
  LFONTPutString(writer, word);
}
