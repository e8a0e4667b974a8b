// Scene: sine curves. Five to seven curves of random shape and colour wave across
// the picture in a random grey fade; with the radials switch on each is drawn as
// spokes from the centre instead of as a line.

#include "audio/sample.h"
#include "effects/csine.h"
#include "foundation/list.h"
#include "foundation/random.h"
#include "show/demo.h"
#include "show/scenes.h"

namespace {

LIST* curves = nullptr;  // made at the first run; later runs keep their number

CSINE* curveAt(int32_t i) { return static_cast<CSINE*>(LISTGet(curves, i)); }

}  // namespace

// Makes 5 to 7 curves at the first run; every run gives them new random settings
// and colours from the colour table. Out of memory, the run shows no curves (or
// fewer) and the next run tries again.
[[gnu::cold]] void SceneCurvesSetup() {
  if (curves == nullptr) {
    curves = LISTNew();
    if (curves == nullptr) return;
    const int32_t c = velk::rand() % 3 + 4;
    for (int32_t i = 0; i < c + 1; ++i) {
      CSINE* curve = CSINENew();
      const int32_t before = curves->count;
      LISTAdd(curves, curve);
      if (curves->count == before && curve != nullptr) CSINEFree(&curve);
    }
  }
  for (int32_t i = curves->count - 1; i >= 0; --i) {
    CSINE* curve = curveAt(i);
    if (curve == nullptr) continue;
    CSINERandomize(curve);
    curve->width = DemoWidth;
    curve->height = DemoHeight;
    curve->radius = DemoWidth / 2;
    CSINESetColor(curve, static_cast<uint32_t>(SAMPLEGet(demo.colors, velk::rand() % DemoColors)));
  }
  demo.fadeColor = static_cast<uint32_t>((velk::rand() & 127) + 1) * 0x010101u;
}

// Updates and draws the curves last to first, as lines or as spokes.
void SceneCurvesDraw() {
  if (curves == nullptr) return;
  const bool radials = demo.radials != 0;  // read once per frame
  for (int32_t i = curves->count - 1; i >= 0; --i) {
    CSINE* curve = curveAt(i);
    CSINEUpdate(curve);
    if (radials) CSINEDrawRadials(curve, demo.frame);
    else CSINEDrawCurve(curve, demo.frame);
  }
}
