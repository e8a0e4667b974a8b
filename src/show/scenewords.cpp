// Scene: words. Every sixteenth frame one word of the word list is written at a
// random scale and place; with the fade on, the words sink into the dark as trails.

#include <cstring>

#include "show/builtin.h"
#include "show/demo.h"
#include "show/frame.h"
#include "imaging/img.h"
#include "vector/lfont.h"
#include "audio/music.h"
#include "foundation/random.h"
#include "show/scenes.h"
#include "vector/vec2d.h"

// Runs the words scene: 1001 frames, the first word in the ninth.
void SceneWords() {
  demo.scene = DemoScene::Words;
  demo.fadeColor = 0x030201;
  demo.fade = 1;
  DemoFadeOut();
  demo.music->period = velk::rand() % 5 + 10;
  for (int32_t n = 1000; n >= 0; --n) {
    if (n % 16 == 0) SceneWordsDraw();
    if (DemoFrameTail(true)) return;
  }
}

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
