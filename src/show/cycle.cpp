// The scene cycle: three scenes every pass, then the two rare ones by their draws.

#include "show/cycle.h"

#include "foundation/random.h"
#include "show/scenes.h"

// The rare-scene draws come only after the scrollers, so Space in any scene never
// skips into a rare scene.
void DemoCycle(DemoScene from) {
  if (from <= DemoScene::Words) SceneWords();
  if (from <= DemoScene::Objects) SceneObjects();
  if (from <= DemoScene::Scrollers) SceneScrollers();
  if (from == DemoScene::Stars || (from < DemoScene::Stars && (velk::rand() & 0x1FF) == 0))
    SceneStars();
  if (from == DemoScene::Curves || (velk::rand() & 0x1FF) == 0) SceneCurves();
}

// A quit key ends the process from inside a frame.
void DemoRun(DemoScene first) {
  DemoCycle(first);
  for (;;) DemoCycle(DemoScene::Words);
}
