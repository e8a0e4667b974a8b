// Wave cursors: the per-element offsets and per-frame steps of a new cursor, the
// two wraps (position by the period, value by one remainder) and the refusal of
// a zero period.

#include "foundation/cursorx.h"

#include <gtest/gtest.h>

#include <string>

#include "misuse.h"

namespace {

// Drives wave cursors and checks the values they return. A cursor combines a position, moved once
// a frame by CURSORXStep, with an offset, moved once an element by CURSORXNextOffset; the returned
// value is their sum reduced into the period. CURSORXSetOffset starts a new row of elements, so it
// comes before the offsets are walked.
class CursorX : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(cursor = CURSORXNew(), nullptr); }
  void TearDown() override { CURSORXFree(&cursor); }
  CURSORX* cursor = nullptr;
};

TEST_F(CursorX, NewCursorSpreadsByTwoAndStepsByOne) {
  EXPECT_EQ(cursor->size, 1024);
  EXPECT_EQ(cursor->value, 0);
  EXPECT_EQ(CURSORXNextOffset(cursor), 2);
  EXPECT_EQ(CURSORXNextOffset(cursor), 4);
  EXPECT_EQ(CURSORXNextOffset(cursor), 6);
  // Without going back to offset 0, the step below would return 1 + 6 = 7.
  EXPECT_EQ(CURSORXSetOffset(cursor, 0), 0);
  EXPECT_EQ(CURSORXStep(cursor), 1);
}

// The third offset gives 1020 + 24 = 1044, hence 20. The step moves the position to 1030, hence 6,
// and returns 6 + 24 = 30: it leaves the offset where the elements ended.
TEST_F(CursorX, OffsetsAndStepWrapAcrossThePeriod) {
  cursor->position = 1020;
  cursor->step = 10;
  cursor->offsetStep = 8;
  EXPECT_EQ(CURSORXSetOffset(cursor, 0), 1020);
  EXPECT_EQ(CURSORXNextOffset(cursor), 4);
  EXPECT_EQ(CURSORXNextOffset(cursor), 12);
  EXPECT_EQ(CURSORXNextOffset(cursor), 20);
  EXPECT_EQ(CURSORXStep(cursor), 30);
  EXPECT_EQ(cursor->position, 6);
  EXPECT_EQ(cursor->offset, 24);
}

TEST_F(CursorX, StepKeepsPositionInsideThePeriod) {
  struct Case { int32_t size, position, step, expected; };
  // Large steps need a full remainder, not one subtraction: 7 - 5000 = -4993 leaves -897, and
  // adding 1024 gives 127.
  const Case cases[] = {
      {1024, 0, -1, 1023}, {1024, 3, -5, 1022},   {1024, 0, 5000, 904},
      {1024, 7, -5000, 127},      {10, 9, 1, 0}, {1, 0, 12345, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " position " << c.position
                                    << " step " << c.step);
    cursor->size = c.size;
    cursor->position = c.position;
    cursor->step = c.step;
    // With offset 0 the returned value equals the position, so one expected number serves both
    // checks.
    CURSORXSetOffset(cursor, 0);
    EXPECT_EQ(CURSORXStep(cursor), c.expected);
    EXPECT_EQ(cursor->position, c.expected);
  }
}

TEST_F(CursorX, NegativeOffsetsReduceIntoThePeriod) {
  EXPECT_EQ(CURSORXSetOffset(cursor, -1), 1023);
  EXPECT_EQ(CURSORXSetOffset(cursor, -1024 * 3 - 5), 1019);
  cursor->position = 10;
  EXPECT_EQ(CURSORXSetOffset(cursor, 1024 * 1000 + 3), 13);
  // The offset is stored as given; just the returned value is reduced.
  EXPECT_EQ(cursor->offset, 1024 * 1000 + 3);
}

// A cursor part-way through its period, for the refused calls to leave alone.
struct CursorXState {
  CURSORX* cursor = CURSORXNew();
  CursorXState() {
    // Values other than zero let the snapshot show a refused call that clears them.
    cursor->position = 5;
    cursor->value = 7;
  }
  ~CursorXState() { CURSORXFree(&cursor); }
  std::string snapshot() const { return misuse::bytesOf(*cursor); }
};

TEST(CursorXMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  const misuse::Row<CursorXState> rows[] = {
      {"CURSORXFree(null)", [](CursorXState&) { CURSORXFree(nullptr); }},
      {"CURSORXStep(null)", [](CursorXState&) { EXPECT_EQ(CURSORXStep(nullptr), 0); }},
      {"CURSORXStep(size 0)", [](CursorXState& s) {
         s.cursor->size = 0;
         EXPECT_EQ(CURSORXStep(s.cursor), 0);
         // The size is put back before the snapshot is compared, so a difference can come only
         // from the call.
         s.cursor->size = 1024;
       }},
      {"CURSORXStep(size -1)", [](CursorXState& s) {
         s.cursor->size = -1;
         EXPECT_EQ(CURSORXStep(s.cursor), 0);
         s.cursor->size = 1024;
       }},
      {"CURSORXNextOffset(null)", [](CursorXState&) { EXPECT_EQ(CURSORXNextOffset(nullptr), 0); }},
      {"CURSORXSetOffset(null, 3)", [](CursorXState&) { EXPECT_EQ(CURSORXSetOffset(nullptr, 3), 0); }},
      {"CURSORXUpdate(null)", [](CursorXState&) { CURSORXUpdate(nullptr); }},
      {"CURSORXUpdate(size 0)", [](CursorXState& s) {
         s.cursor->size = 0;
         CURSORXUpdate(s.cursor);
         s.cursor->size = 1024;
       }},
  };
  misuse::expectRefused("CURSORX Error.\n", rows);
}

}  // namespace
