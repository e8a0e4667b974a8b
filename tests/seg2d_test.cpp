// Segments: the pixels a stroke lights (both ends, direction-dependent tie-breaks,
// clipping), the colour it is drawn in, transforms of both ends and the inclusive
// bounding-box test.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/img.h"
#include "vector/box2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

using fixtures::Ends;
using fixtures::Image;
using fixtures::Pixels;
using fixtures::colorsOf;
using fixtures::endsOf;
using fixtures::lit;

// Exercises the segment and box functions by building small inputs, calling one operation and
// comparing the outcome with literal or separately built results. Segments come from make, which
// gives the two ends different colours so that a test can tell which end a pixel or a copy took
// its colour from. Drawing is judged by the lit pixels of an image, and refused calls by a
// snapshot of a segment and an image. The box tests go from literal cases to seeded random
// strokes, where BOX2DStrokes must agree with boxes grown by BOX2DAddPoint and BOX2DAddBox.
constexpr uint32_t red = 0xFF0000;
constexpr uint32_t green = 0x00FF00;

// A segment with the given ends, its start red and its end green.
SEG2D* make(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Writing through start and end fills the ends that SEG2DNew made and leaves the pointers alone.
  // The caller owns the result and releases it with SEG2DFree.
  SEG2D* s = SEG2DNew();
  *s->start = VEC2D{x0, y0, red};
  *s->end = VEC2D{x1, y1, green};
  return s;
}

TEST(Seg2d, NewRunsFromOriginToOneOneInWhite) {
  SEG2D* s = SEG2DNew();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(endsOf(s), (Ends{0, 0, 1, 1}));
  EXPECT_EQ(colorsOf(s), (std::pair{0xFFFFFFu, 0xFFFFFFu}));
  SEG2DFree(&s);
  // SEG2DFree takes the address of the pointer, so it can null the caller's variable.
  EXPECT_EQ(s, nullptr);
}

// A tie between two rows or columns goes to the one nearer the end. From (0, 0) to (4, 1) the line
// is at y = 0.5 when x = 2 and lights (2, 1); run backwards, the same tie lights (2, 0). Swapping
// the ends can therefore change the picture.
TEST(Seg2d, DrawLightsTheSteppedPixelsInTheStartColour) {
  struct Case {
    int32_t x0, y0, x1, y1;
    Pixels expected;
  };
  const Case cases[] = {
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
      {0, 0, 5, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {6, 9, 6, 9, {{6, 9}}},
      // A zero difference steps by +1, so length-1 axis lines go diagonal.
      {0, 0, 1, 0, {{0, 0}, {1, 1}}},
      {0, 0, 0, 1, {{0, 0}, {1, 1}}},
      {0, 0, 7, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ")-(" << c.x1 << ", "
                                    << c.y1 << ")");
    Image image(16, 16);
    SEG2D* s = make(c.x0, c.y0, c.x1, c.y1);
    SEG2DDraw(s, image.img);
    // Comparing whole sets catches extra pixels as well as missing ones.
    EXPECT_EQ(lit(image.img), c.expected);
    for (const auto& [x, y] : c.expected) EXPECT_EQ(IMGGetPixel(image.img, x, y), red);
    SEG2DFree(&s);
  }
}

TEST(Seg2d, DrawClipsToTheImage) {
  Image image(256, 256);
  // Columns -10 to 300 cover the full width and overrun both sides, so exactly x = 0 to 255 must
  // remain.
  SEG2D* across = make(-10, 5, 300, 5);
  SEG2D* outside = make(-10, -3, -1, 40);
  // The outside segment goes first, while the image is still blank. Its columns stop at -1,
  // although its rows pass through the image, so a clip that looked at rows alone would light
  // something.
  SEG2DDraw(outside, image.img);
  EXPECT_TRUE(lit(image.img).empty());
  SEG2DDraw(across, image.img);
  Pixels row;
  for (int32_t x = 0; x < 256; ++x) row.insert({x, 5});
  EXPECT_EQ(lit(image.img), row);
  SEG2DFree(&across);
  SEG2DFree(&outside);
}

TEST(Seg2d, CopyTakesCoordinatesAndColoursIntoOwnEnds) {
  SEG2D* a = make(1, 2, 3, 4);
  SEG2D* b = SEG2DNew();
  // The pointer is kept from before the copy to show that SEG2DCopy fills the existing end and
  // does not replace it.
  VEC2D* ownStart = b->start;
  SEG2DCopy(a, b);
  EXPECT_EQ(b->start, ownStart);
  // With a shared start, a later change to one segment would show in the other.
  EXPECT_NE(b->start, a->start);
  EXPECT_EQ(endsOf(b), (Ends{1, 2, 3, 4}));
  EXPECT_EQ(colorsOf(b), (std::pair{red, green}));
  SEG2DFree(&a);
  SEG2DFree(&b);
}

TEST(Seg2d, TransformsMoveBothEnds) {
  SEG2D* s = make(1, 2, 3, 4);
  VEC2D factors{2, 3, 0};
  // Factors apply per axis: (1, 2) becomes (1*2, 2*3) = (2, 6), and (3, 4) becomes (6, 12).
  SEG2DMul(s, &factors);
  EXPECT_EQ(endsOf(s), (Ends{2, 6, 6, 12}));

  VEC2D offset{10, -20, 0};
  SEG2DTranslate(s, &offset);
  EXPECT_EQ(endsOf(s), (Ends{12, -14, 16, -8}));
  EXPECT_EQ(offset.x, 10);

  *s->start = VEC2D{16, 0, red};
  *s->end = VEC2D{0, 16, green};
  // An angle of 256 is a quarter turn that carries +x to +y. The integer results are pinned as
  // they come out: (16, 0) lands on (0, 15), one short, while (0, 16) lands exactly on (-16, 0).
  SEG2DRotate(s, 256);
  EXPECT_EQ(endsOf(s), (Ends{0, 15, -16, 0}));
  EXPECT_EQ(colorsOf(s), (std::pair{red, green}));
  SEG2DFree(&s);
}

TEST(Seg2d, BoxesMeetInclusively) {
  struct Case {
    int32_t a[4], b[4];
    int32_t meet;
  };
  // Boxes meet when their column ranges and their row ranges both share a coordinate. Columns 0 to
  // 4 and 5 to 9 share none, so that pair gives 0 even though the rows overlap.
  constexpr Case cases[] = {
      {{0, 0, 4, 4}, {4, 4, 8, 0}, 1},  // shared corner
      {{0, 0, 4, 0}, {0, 1, 4, 1}, 0},  // parallel rows
      {{0, 0, 4, 4}, {0, 4, 1, 3}, 1},  // boxes overlap, segments do not cross
      {{4, 0, 0, 4}, {2, 2, 3, 3}, 1},  // ends given right to left
      {{0, 4, 4, 0}, {2, 2, 3, 3}, 1},  // ends given bottom to top
      {{4, 4, 0, 0}, {5, 0, 9, 9}, 0},  // one column apart
      {{0, 0, 9, 0}, {3, -5, 3, -1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a (" << c.a[0] << ", " << c.a[1] << ")-(" << c.a[2]
                                    << ", " << c.a[3] << ")");
    SEG2D* a = make(c.a[0], c.a[1], c.a[2], c.a[3]);
    SEG2D* b = make(c.b[0], c.b[1], c.b[2], c.b[3]);
    EXPECT_EQ(SEG2DBoxesMeet(a, b), c.meet);
    // The answer must not depend on the order of the arguments.
    EXPECT_EQ(SEG2DBoxesMeet(b, a), c.meet);
    SEG2DFree(&a);
    SEG2DFree(&b);
  }
}

// A segment from (1, 2) to (3, 4) and an image, for the refused calls to leave alone.
struct SegmentState {
  SEG2D* segment = make(1, 2, 3, 4);
  fixtures::Image image{8, 8};
  ~SegmentState() { SEG2DFree(&segment); }
  std::pair<std::string, fixtures::Pixels> snapshot() const {
    // The bytes of both ends cover coordinates and colours, and the lit pixels reveal any drawing.
    return {misuse::bytesOf(*segment->start) + misuse::bytesOf(*segment->end), lit(image.img)};
  }
};

TEST(Seg2dMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = SegmentState;
  const misuse::Row<State> rows[] = {
      {"SEG2DFree(null)", [](State&) { SEG2DFree(nullptr); }},
      {"SEG2DFree(&null)", [](State&) { SEG2D* none = nullptr; SEG2DFree(&none); }},
      {"SEG2DCopy(null, segment)", [](State& s) { SEG2DCopy(nullptr, s.segment); }},
      {"SEG2DCopy(segment, null)", [](State& s) { SEG2DCopy(s.segment, nullptr); }},
      {"SEG2DDraw(segment, null)", [](State& s) { SEG2DDraw(s.segment, nullptr); }},
      {"SEG2DDraw(null, image)", [](State& s) { SEG2DDraw(nullptr, s.image.img); }},
      {"SEG2DDraw(no end, image)", [](State& s) {
         // The end is put back after the call because snapshot dereferences it and the destructor
         // hands the whole segment to SEG2DFree.
         VEC2D* end = s.segment->end;
         s.segment->end = nullptr;
         SEG2DDraw(s.segment, s.image.img);
         s.segment->end = end;
       }},
      {"SEG2DMul(segment, null)", [](State& s) { SEG2DMul(s.segment, nullptr); }},
      {"SEG2DMul(null, factors)", [](State&) { VEC2D f{2, 2, 0}; SEG2DMul(nullptr, &f); }},
      {"SEG2DRotate(null, 5)", [](State&) { SEG2DRotate(nullptr, 5); }},
      {"SEG2DTranslate(segment, null)", [](State& s) { SEG2DTranslate(s.segment, nullptr); }},
      {"SEG2DBoxesMeet(segment, null)",
       [](State& s) { EXPECT_EQ(SEG2DBoxesMeet(s.segment, nullptr), 0); }},
      {"SEG2DBoxesMeet(null, segment)",
       [](State& s) { EXPECT_EQ(SEG2DBoxesMeet(nullptr, s.segment), 0); }},
  };
  misuse::expectRefused("SEG2D error\n", rows);
}

// The union of boxes leaves out the empty box, and the empty box meets no box short
// of the 32-bit limits.
TEST(Box2d, EmptyBoxJoinsNothingAndMeetsNothing) {
  // One short of the limit on each edge, this is the widest box for which the empty box must
  // report no contact.
  const BOX2D all{INT32_MIN + 1, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX - 1};
  EXPECT_FALSE(BOX2DMeet(BOX2DEmpty, all));
  EXPECT_FALSE(BOX2DMeet(all, BOX2DEmpty));
  BOX2D box = BOX2DEmpty;
  BOX2DAddBox(box, BOX2DEmpty);
  EXPECT_FALSE(BOX2DMeet(box, all));
  // The first point turns the empty box into a box of one pixel, with left = right = 3 and top =
  // bottom = -2. Joining the empty box afterwards must leave it so.
  BOX2DAddPoint(box, 3, -2);
  BOX2DAddBox(box, BOX2DEmpty);
  EXPECT_EQ((std::pair{box.left, box.top}), (std::pair{3, -2}));
  EXPECT_EQ((std::pair{box.right, box.bottom}), (std::pair{3, -2}));
  // The union takes the smaller left and top and the larger right and bottom: min(3, -1) = -1,
  // min(-2, 5) = -2, max(3, 0) = 3 and max(-2, 7) = 7.
  BOX2DAddBox(box, BOX2D{-1, 5, 0, 7});
  EXPECT_EQ((std::pair{box.left, box.top}), (std::pair{-1, -2}));
  EXPECT_EQ((std::pair{box.right, box.bottom}), (std::pair{3, 7}));
  EXPECT_TRUE(BOX2DMeet(box, BOX2D{3, 7, 9, 9}));
}

// Each stroke's box whichever way it runs, up to the 32-bit limits, and the box
// around them all; none gives the empty box.
TEST(Box2d, StrokesGiveEachBoxAndTheirCover) {
  // Stroke k runs from (x0[k], y0[k]) to (x1[k], y1[k]). Stroke 0 goes from (5, -3) to (1, 8), so
  // its columns must be swapped to give the box 1, -3, 5, 8.
  const int32_t x0[] = {5, 9, INT32_MIN, 0};
  const int32_t y0[] = {-3, 2, 4, INT32_MAX};
  const int32_t x1[] = {1, 9, 7, 0};
  const int32_t y1[] = {8, -6, 4, 0};
  int32_t left[4], top[4], right[4], bottom[4];
  const BOX2D all = BOX2DStrokes(x0, y0, x1, y1, 4, left, top, right, bottom);
  const BOX2D expected[] = {{1, -3, 5, 8}, {9, -6, 9, 2}, {INT32_MIN, 4, 7, 4}, {0, 0, 0, INT32_MAX}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ((std::pair{left[k], top[k]}), (std::pair{expected[k].left, expected[k].top})) << k;
    EXPECT_EQ((std::pair{right[k], bottom[k]}), (std::pair{expected[k].right, expected[k].bottom})) << k;
  }
  EXPECT_EQ((std::pair{all.left, all.top}), (std::pair{INT32_MIN, -6}));
  EXPECT_EQ((std::pair{all.right, all.bottom}), (std::pair{9, INT32_MAX}));
  const BOX2D none = BOX2DStrokes(x0, y0, x1, y1, 0, left, top, right, bottom);
  EXPECT_EQ((std::pair{none.left, none.right}), (std::pair{BOX2DEmpty.left, BOX2DEmpty.right}));
}

// Any number of strokes (the fast form takes four at a time, the rest one by one)
// against the boxes built point by point, with values up to the 32-bit limits and
// many ties, or all of one sign; nothing past the last stroke is written.
TEST(Box2d, StrokesMatchThePointByPointBoxesOnRandomStrokes) {
  // The fixed seed makes a failing round repeat exactly.
  std::mt19937 draws(7130);
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  const int32_t middles[] = {0, 100, -100};
  for (int round = 0; round < 400; ++round) {
    // Middle 0 mixes signs and limits; 100 gives values from 80 to 120, and -100 gives -120 to
    // -80.
    const int32_t middle = middles[round % 3];
    const auto value = [&] {
      return middle == 0 && draws() % 3 == 0 ? values[draws() % 7] : middle + static_cast<int32_t>(draws() % 41) - 20;
    };
    // Counts run from 0 to 22, which includes no strokes and every remainder after groups of four.
    const int32_t count = round % 23;
    std::vector<int32_t> ends(4 * count);
    for (int32_t& e : ends) e = value();
    // One buffer holds four runs of count values each; with 5 strokes, y0 begins at index 5 and x1
    // at index 10.
    const int32_t* x0 = ends.data();
    const int32_t* y0 = x0 + count;
    const int32_t* x1 = y0 + count;
    const int32_t* y1 = x1 + count;
    // Each output run has one spare slot as a guard. No drawn value can be 77, so an edge written
    // past the last stroke shows up.
    std::vector<int32_t> edges(4 * (count + 1), 77);
    int32_t* left = edges.data();
    int32_t* top = left + count + 1;
    int32_t* right = top + count + 1;
    int32_t* bottom = right + count + 1;
    const BOX2D all = BOX2DStrokes(x0, y0, x1, y1, count, left, top, right, bottom);
    BOX2D expectedAll = BOX2DEmpty;
    for (int32_t k = 0; k < count; ++k) {
      BOX2D box = BOX2DEmpty;
      BOX2DAddPoint(box, x0[k], y0[k]);
      BOX2DAddPoint(box, x1[k], y1[k]);
      BOX2DAddBox(expectedAll, box);
      ASSERT_EQ((std::array{left[k], top[k], right[k], bottom[k]}), (std::array{box.left, box.top, box.right, box.bottom}))
          << "round " << round << ", stroke " << k;
    }
    ASSERT_EQ((std::array{left[count], top[count], right[count], bottom[count]}), (std::array{77, 77, 77, 77})) << round;
    ASSERT_EQ((std::array{all.left, all.top, all.right, all.bottom}),
              (std::array{expectedAll.left, expectedAll.top, expectedAll.right, expectedAll.bottom}))
        << "round " << round;
  }
}

}  // namespace
