// The scene runner: every scene is one entry of a table (its set-up on either side
// of the fade-out, its frame count, its title mode and its frame), run by one loop
// that ends each frame with the frame tail and leaves early on Space.

#include "show/scenes.h"

#include "audio/music.h"
#include "foundation/random.h"
#include "show/demo.h"
#include "show/frame.h"

namespace {

struct SceneLoop {
  DemoScene scene;
  void (*beforeFade)();  // set-up before DemoFadeOut, or null
  void (*afterFade)();   // set-up after it, or null
  int32_t frames;
  bool flashTitle;           // DemoTitleFlash in place of DemoTitle
  void (*frame)(int32_t n);  // draws frame n (0 first) before the tail
};

constexpr SceneLoop loops[] = {
    {DemoScene::Words,
     [] {
       demo.fadeColor = 0x030201;
       demo.fade = 1;
     },
     [] { demo.music->period = velk::rand() % 5 + 10; },
     1001, true,
     // One word every sixteen frames, the first in the ninth, the last in the final one.
     [](int32_t n) {
       if (n % 16 == 8) SceneWordsDraw();
     }},
    {DemoScene::Objects, nullptr,
     [] {
       SceneObjectsSetup();
       demo.fadeColor = 0x404040;
       demo.music->period = velk::rand() % 5 + 15;
     },
     1501, false,
     [](int32_t) {
       SceneObjectsMove();
       SceneObjectsCollide();
       SceneObjectsDraw();
     }},
    {DemoScene::Scrollers, SceneScrollersSetup, nullptr, 1000, false,
     [](int32_t) {
       SceneScrollersRaster();
       SceneScrollersDraw();
     }},
    {DemoScene::Stars, SceneStarsSetup, nullptr, 1000, false,
     [](int32_t) {
       SceneStarsDraw();
       SceneStarsShape();
     }},
    {DemoScene::Curves, SceneCurvesSetup, nullptr, 1000, false,
     [](int32_t) { SceneCurvesDraw(); }},
};

constexpr bool inSceneOrder() {
  for (int i = 0; i < 5; ++i)
    if (static_cast<int>(loops[i].scene) != i) return false;
  return true;
}
static_assert(inSceneOrder(), "the table is indexed by the scene");

void run(DemoScene scene) {
  const SceneLoop& loop = loops[static_cast<int>(scene)];
  demo.scene = scene;
  if (loop.beforeFade != nullptr) loop.beforeFade();
  DemoFadeOut();
  if (loop.afterFade != nullptr) loop.afterFade();
  for (int32_t n = 0; n < loop.frames; ++n) {
    loop.frame(n);
    if (DemoFrameTail(loop.flashTitle)) return;
  }
}

}  // namespace

void SceneWords() { run(DemoScene::Words); }
void SceneObjects() { run(DemoScene::Objects); }
void SceneScrollers() { run(DemoScene::Scrollers); }
void SceneStars() { run(DemoScene::Stars); }
void SceneCurves() { run(DemoScene::Curves); }
