// Sine curves: the point arithmetic of one frame, the random settings, and the two
// drawings (polyline and spokes from the image centre).

#include "effects/csine.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/img.h"
#include "foundation/list.h"
#include "foundation/random.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

// Runs sine curves through creation, update, randomising, recolouring and drawing, and compares
// the results with points and pixels worked out beforehand. A curve holds a list of segments; an
// update first moves the two phases by their speeds, then writes the points from them, and both
// drawings read those segments. Phases are 16.16 numbers whose whole part picks one of 1024 table
// places. The random generator is shared state, so the randomising test seeds it again before a
// replay.
constexpr int32_t step = 0x10000;  // one table step in 16.16

// The segment stays owned by the curve's list, so callers must not free it or keep it across
// CSINESetCount, which replaces the segments. Tests write through it even when the curve is const.
SEG2D* segment(const CSINE* curve, int32_t i) {
  return static_cast<SEG2D*>(LISTGet(curve->segments, i));
}

// The starts of all segments as (x, y) pairs.
std::vector<std::pair<int32_t, int32_t>> points(const CSINE* curve) {
  // Values are copied, not pointers, so a result taken before an update or drawing can be compared
  // with the curve afterwards.
  std::vector<std::pair<int32_t, int32_t>> result;
  for (int32_t i = 0; i < curve->segments->count; ++i)
    result.emplace_back(segment(curve, i)->start->x, segment(curve, i)->start->y);
  return result;
}

TEST(Csine, FirstUpdateOfANewCurve) {
  CSINE* curve = CSINENew();
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->segments->count, 64);
  CSINEUpdate(curve);
  EXPECT_EQ(curve->radiusPhase, 8 * step);
  EXPECT_EQ(curve->anglePhase, 16 * step);
  auto p = points(curve);
  // Relative to the centre (128, 128) the first point is (6, 65) and the second (23, 76): the
  // radius grows from about 65 to about 79 while the angle advances.
  EXPECT_EQ(p[0], std::make_pair(134, 193));
  EXPECT_EQ(p[1], std::make_pair(151, 204));
  // Each end is the next start; the last segment ends where it starts.
  for (int32_t i = 0; i < 64; ++i) {
    const VEC2D* end = segment(curve, i)->end;
    auto expected = p[i + 1 < 64 ? i + 1 : i];
    EXPECT_EQ(std::make_pair(end->x, end->y), expected) << "segment " << i;
  }
  CSINEFree(&curve);
  EXPECT_EQ(curve, nullptr);
}

// Both settings of a case get one update on a curve of their own and must give equal points. The
// phases themselves may differ, so they are not compared.
TEST(Csine, PhasesAreTakenModuloTheTableWhateverTheirSign) {
  struct Settings {
    int32_t radiusPhase, radiusSpeed, radiusStep, anglePhase, angleSpeed, angleStep;
  };
  struct Case {
    const char* what;
    Settings a, b;
  };
  constexpr Settings plain = {0, 8 * step, 80 * step, 0, 16 * step, 32 * step};
  // In the first case 0x7FF00000 + 32 steps becomes 0x80100000, negative as 32 bits; its whole
  // part 0x8010 modulo 1024 is 16, as in the plain curve. Before the addition the index would be
  // 1008 against 0, so the points must come from the moved phase. Negative values count back from
  // 1024: -80 is 944, -300 is 724.
  constexpr Case cases[] = {
      {"angle phase wraps through the sign",
       {0, 8 * step, 80 * step, 0x7FF00000, 32 * step, 32 * step}, plain},
      {"radius phase wraps through the sign",
       {0x7FF80000, 16 * step, 80 * step, 0, 16 * step, 32 * step}, plain},
      {"negative angle step", {0, 8 * step, 80 * step, 0, 16 * step, -step},
       {0, 8 * step, 80 * step, 0, 16 * step, 1023 * step}},
      {"negative radius step", {0, 8 * step, -80 * step, 0, 16 * step, 32 * step},
       {0, 8 * step, 944 * step, 0, 16 * step, 32 * step}},
      {"negative phases", {-3 * step, 0, 80 * step, -300 * step, 0, 32 * step},
       {1021 * step, 0, 80 * step, 724 * step, 0, 32 * step}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSINE* curves[2] = {CSINENew(), CSINENew()};
    const Settings* settings[2] = {&c.a, &c.b};
    for (int k = 0; k < 2; ++k) {
      curves[k]->radiusPhase = settings[k]->radiusPhase;
      curves[k]->radiusSpeed = settings[k]->radiusSpeed;
      curves[k]->radiusStep = settings[k]->radiusStep;
      curves[k]->anglePhase = settings[k]->anglePhase;
      curves[k]->angleSpeed = settings[k]->angleSpeed;
      curves[k]->angleStep = settings[k]->angleStep;
      CSINEUpdate(curves[k]);
    }
    EXPECT_EQ(points(curves[0]), points(curves[1]));
    CSINEFree(&curves[0]);
    CSINEFree(&curves[1]);
  }
}

// Widening the product to 64 bits would give r = 65532 and y = 32892, and dividing with rounding
// towards zero would give y = 127. Expecting 126 rules out both changes.
TEST(Csine, ProductsStayThirtyTwoBitsAndShiftsRoundDown) {
  CSINE* curve = CSINENew();
  CSINESetCount(curve, 1);
  curve->radius = 0;
  curve->radiusAmplitude = 2 * 65536;  // 32766 times this leaves the 32-bit range
  curve->radiusPhase = 256 * step;     // the table's peak
  curve->radiusSpeed = 0;
  curve->anglePhase = 0;
  curve->angleSpeed = 0;
  CSINEUpdate(curve);
  // r = (32766 * 131072 as 32 bits) >> 16 = -4; y = 128 + floor(32766 * -4 / 65536).
  EXPECT_EQ(points(curve)[0], std::make_pair(128, 126));
  CSINEFree(&curve);
}

// The position and size start at odd values to prove that they are reset without using a draw.
// Seeding again with 777 replays the same numbers into r, whose index is the position of the draw,
// so swapping two draws fails here.
TEST(Csine, RandomizeMakesTenDrawsInOrder) {
  CSINE* curve = CSINENew();
  curve->x = 5;
  curve->y = -5;
  curve->width = 320;
  curve->height = 200;
  velk::srand(777);
  CSINERandomize(curve);
  velk::srand(777);
  int32_t r[11];
  for (int32_t& value : r) value = velk::rand();
  EXPECT_EQ(curve->x, 0);
  EXPECT_EQ(curve->y, 0);
  EXPECT_EQ(curve->width, 256);
  EXPECT_EQ(curve->height, 256);
  EXPECT_EQ(curve->radiusPhase, r[0] & 1023);
  // Doubling and subtracting an odd number keeps the factor odd, so a random speed or step is
  // never zero. The radius speed runs from -15 to 47 table steps, the radius step from -31 to 95
  // and the angle step from -7 to 23.
  EXPECT_EQ(curve->radiusSpeed, ((r[1] & 31) * 2 - 15) * step);
  EXPECT_EQ(curve->radiusStep, ((r[2] & 63) * 2 - 31) * step);
  EXPECT_EQ(curve->radiusAmplitude, (r[3] & 255) + 16);
  EXPECT_EQ(curve->color, static_cast<uint32_t>(r[4]));
  EXPECT_EQ(curve->anglePhase, r[5] & 1023);
  EXPECT_EQ(curve->angleSpeed, ((r[6] & 31) * 2 - 15) * step);
  EXPECT_EQ(curve->angleStep, ((r[7] & 15) * 2 - 7) * step);
  EXPECT_EQ(curve->radius, (r[8] & 255) + 16);
  ASSERT_EQ(curve->segments->count, (r[9] & 255) + 64);
  // The replay above used up eleven numbers, so the curve is randomised again from the seed. The
  // next number must then be the eleventh, which shows that exactly ten were taken.
  velk::srand(777);
  CSINERandomize(curve);
  EXPECT_EQ(velk::rand(), r[10]);
  // The new segments stay white (a drawn colour is at most 0x7FFF) until the colour
  // is given to them.
  for (int32_t i = 0; i < curve->segments->count; ++i)
    ASSERT_EQ(segment(curve, i)->start->color, 0xFFFFFFu) << "segment " << i;
  CSINESetColor(curve, curve->color);
  for (int32_t i = 0; i < curve->segments->count; ++i) {
    ASSERT_EQ(segment(curve, i)->start->color, curve->color) << "segment " << i;
    ASSERT_EQ(segment(curve, i)->end->color, curve->color) << "segment " << i;
  }
  CSINEFree(&curve);
}

// Moving and colouring the old segments first shows that nothing of them survives the new count.
TEST(Csine, SetCountMakesNewWhiteUnitSegments) {
  CSINE* curve = CSINENew();
  CSINEUpdate(curve);
  CSINESetColor(curve, 0x123456);
  CSINESetCount(curve, 5);
  ASSERT_EQ(curve->segments->count, 5);
  for (int32_t i = 0; i < 5; ++i) {
    const SEG2D* s = segment(curve, i);
    EXPECT_EQ(fixtures::endsOf(s), (fixtures::Ends{0, 0, 1, 1}));
    EXPECT_EQ(fixtures::colorsOf(s), (std::pair{0xFFFFFFu, 0xFFFFFFu}));
  }
  // A curve without points only moves its phases.
  CSINESetCount(curve, 0);
  // Count zero leaves an empty list, not a null one, so the update can still walk it.
  ASSERT_NE(curve->segments, nullptr);
  int32_t phase = curve->anglePhase;
  CSINEUpdate(curve);
  EXPECT_EQ(curve->anglePhase, phase + 16 * step);
  CSINEFree(&curve);
}

// Drawing in list order would leave the corner (5, 1) green and the point (5, 4) blue. Backwards,
// the blue point is covered by the green line, whose corner is covered by the red one.
TEST(Csine, CurveIsDrawnLastSegmentFirst) {
  CSINE* curve = CSINENew();
  CSINESetCount(curve, 3);
  struct Stroke {
    int32_t x0, y0, x1, y1;
    uint32_t color;
  };
  constexpr Stroke strokes[] = {
      {1, 1, 5, 1, 0xFF0000}, {5, 1, 5, 4, 0x00FF00}, {5, 4, 5, 4, 0x0000FF}};
  for (int32_t i = 0; i < 3; ++i) {
    SEG2D* s = segment(curve, i);
    s->start->x = strokes[i].x0;
    s->start->y = strokes[i].y0;
    s->end->x = strokes[i].x1;
    s->end->y = strokes[i].y1;
    // The end colour stays white, so the colour checks below also show that a line takes its
    // colour from its start.
    s->start->color = strokes[i].color;
  }
  fixtures::Image canvas(16, 16);
  IMG* image = canvas.img;
  CSINEDrawCurve(curve, image);
  EXPECT_EQ(fixtures::lit(image), fixtures::picture({"#####",
                                                     "....#",
                                                     "....#",
                                                     "....#"}, 1, 1));
  // The first segment is drawn last and covers the shared ends.
  for (int32_t x = 1; x <= 5; ++x) EXPECT_EQ(IMGGetPixel(image, x, 1), 0xFF0000u) << x;
  for (int32_t y = 2; y <= 4; ++y) EXPECT_EQ(IMGGetPixel(image, 5, y), 0x00FF00u) << y;
  CSINEFree(&curve);
}

// Drawing the spokes overwrites the start of each segment with the image centre, 101 / 2 = 50 and
// 61 / 2 = 30, and leaves the ends on the curve. With both speeds at zero, the second update must
// bring back the same starts.
TEST(Csine, RadialsStartAtTheImageCentreUntilTheNextUpdate) {
  CSINE* curve = CSINENew();
  curve->width = 101;
  curve->height = 61;
  curve->x = 3;  // the curve's centre is off the image centre the spokes start from
  curve->radius = 40;  // points about 20 pixels from the centre
  curve->radiusAmplitude = 0;
  curve->radiusSpeed = 0;
  curve->angleSpeed = 0;
  CSINEUpdate(curve);
  auto before = points(curve);
  fixtures::Image canvas(101, 61);
  IMG* image = canvas.img;
  CSINEDrawRadials(curve, image);
  EXPECT_EQ(IMGGetPixel(image, 50, 30), 0xFFFFFFu);
  for (int32_t i = 0; i < 64; ++i) {
    const SEG2D* s = segment(curve, i);
    EXPECT_EQ(std::make_pair(s->start->x, s->start->y), std::make_pair(50, 30)) << i;
    EXPECT_EQ(IMGGetPixel(image, s->end->x, s->end->y), 0xFFFFFFu) << "spoke " << i;
  }
  CSINEUpdate(curve);
  EXPECT_EQ(points(curve), before);
  CSINEFree(&curve);
}

// A new curve and a 16 x 16 image, for the refused calls to leave alone.
struct CurveState {
  CSINE* curve = CSINENew();
  fixtures::Image image{16, 16};
  ~CurveState() { CSINEFree(&curve); }
  // The bytes of the curve hold just a pointer to its segments, so the points behind it and the
  // lit pixels are added to notice a change there.
  auto snapshot() const {
    return std::make_tuple(misuse::bytesOf(*curve), points(curve), fixtures::lit(image.img));
  }
};

TEST(CsineMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = CurveState;
  const misuse::Row<State> rows[] = {
      {"CSINEFree(null)", [](State&) { CSINEFree(nullptr); }},
      {"CSINEFree(&null)", [](State&) { CSINE* none = nullptr; CSINEFree(&none); }},
      {"CSINERandomize(null)", [](State&) { CSINERandomize(nullptr); }},
      {"CSINESetCount(null, 3)", [](State&) { CSINESetCount(nullptr, 3); }},
      {"CSINESetCount(curve, -1)", [](State& s) { CSINESetCount(s.curve, -1); }},
      {"CSINESetColor(null, 1)", [](State&) { CSINESetColor(nullptr, 1); }},
      {"CSINEUpdate(null)", [](State&) { CSINEUpdate(nullptr); }},
      {"CSINEDrawCurve(curve, null)", [](State& s) { CSINEDrawCurve(s.curve, nullptr); }},
      {"CSINEDrawCurve(null, image)", [](State& s) { CSINEDrawCurve(nullptr, s.image.img); }},
      {"CSINEDrawRadials(curve, null)", [](State& s) { CSINEDrawRadials(s.curve, nullptr); }},
      {"CSINEDrawRadials(null, image)", [](State& s) { CSINEDrawRadials(nullptr, s.image.img); }},
      {"CSINEFreeSegments(null)", [](State&) { CSINEFreeSegments(nullptr); }},
  };
  misuse::expectRefused("CSINE error\n", rows);
}

}  // namespace
