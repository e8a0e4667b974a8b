// Text cursors: walking the default text, the single-remainder wrap for steps
// of any size and sign, and saving and restoring a position around steps.

#include "foundation/cursor.h"

#include <gtest/gtest.h>

#include "misuse.h"

#include <string>

namespace {

// Steps text cursors through strings and checks where they land. The fixture gives each test a
// fresh cursor and frees it afterwards; CURSORSet replaces text, length and step, CURSORStep moves
// the position, and CURSORSave and CURSORRestore keep one position aside. The misuse test works on
// a cursor of its own state type.
class Cursor : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(cursor = CURSORNew(), nullptr); }
  void TearDown() override { CURSORFree(&cursor); }
  CURSOR* cursor = nullptr;
};

TEST_F(Cursor, NewCursorWalksTheDefaultText) {
  ASSERT_EQ(cursor->length, 4);
  EXPECT_EQ(std::string(cursor->text, 4), "VELK");
  EXPECT_EQ(cursor->position, 0);
  CURSORStep(cursor);
  EXPECT_EQ(cursor->position, 1);
  EXPECT_EQ(cursor->text[cursor->position], 'E');
  for (int i = 0; i < 3; ++i) CURSORStep(cursor);
  EXPECT_EQ(cursor->position, 0);
}

TEST_F(Cursor, StepWrapsIntoTheTextWithOneRemainder) {
  struct Case { int32_t length, position, step, expected; };
  // The remainder takes the sign of the sum, so a negative one gets the length added once: 2 - 13
  // = -11 leaves -1, giving 4. An exact multiple must stay 0, as 1 - 9 = -8 does for length 4.
  const Case cases[] = {
      {4, 3, 6, 1},   {4, 0, -1, 3},  {4, 1, -9, 0},  {5, 2, -13, 4},
      {5, 4, 1, 0},   {5, 2, 0, 2},   {1, 0, 7, 0},   {7, 6, 1000003, 3},
      {7, 0, INT32_MIN, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " position " << c.position
                                    << " step " << c.step);
    CURSORSet(cursor, "abcdefg", c.length, c.step);
    // Set after CURSORSet, which puts the position back to 0.
    cursor->position = c.position;
    CURSORStep(cursor);
    EXPECT_EQ(cursor->position, c.expected);
  }
}

TEST_F(Cursor, SetResetsThePositionButKeepsTheSavedOne) {
  const char text[] = "scroll text";
  cursor->position = 2;
  CURSORSave(cursor);
  CURSORSet(cursor, text, 11, 3);
  // Compares addresses: the cursor keeps the caller's pointer, so the text must outlive its use.
  EXPECT_EQ(cursor->text, text);
  EXPECT_EQ(cursor->length, 11);
  EXPECT_EQ(cursor->step, 3);
  EXPECT_EQ(cursor->position, 0);
  CURSORRestore(cursor);
  EXPECT_EQ(cursor->position, 2);
}

TEST_F(Cursor, RestoreUndoesAnyNumberOfSteps) {
  CURSORSet(cursor, "abcde", 5, 3);
  CURSORStep(cursor);
  CURSORSave(cursor);
  // From 3, eleven steps of 3 reach 36, which is 1 modulo 5, so the restore has something to undo.
  for (int i = 0; i < 11; ++i) CURSORStep(cursor);
  EXPECT_NE(cursor->position, 3);
  CURSORRestore(cursor);
  EXPECT_EQ(cursor->position, 3);
}

struct CursorState {
  CURSOR* cursor = CURSORNew();
  ~CursorState() { CURSORFree(&cursor); }
  std::string snapshot() const { return misuse::bytesOf(*cursor); }
};

TEST(CursorMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  const misuse::Row<CursorState> rows[] = {
      {"CURSORFree(null)", [](CursorState&) { CURSORFree(nullptr); }},
      {"CURSORSet(null, ...)", [](CursorState&) { CURSORSet(nullptr, "x", 1, 1); }},
      {"CURSORStep(null)", [](CursorState&) { CURSORStep(nullptr); }},
      {"CURSORStep(length 0)", [](CursorState&) {
         // A local cursor is outside the snapshot, so its position is checked here.
         CURSOR empty{0, 1, 0, "", 0};
         CURSORStep(&empty);
         EXPECT_EQ(empty.position, 0);
       }},
      {"CURSORStep(length -3)", [](CursorState&) {
         CURSOR negative{0, 1, -3, "", 0};
         CURSORStep(&negative);
         EXPECT_EQ(negative.position, 0);
       }},
      {"CURSORSave(null)", [](CursorState&) { CURSORSave(nullptr); }},
      {"CURSORRestore(null)", [](CursorState&) { CURSORRestore(nullptr); }},
  };
  misuse::expectRefused("CURSOR Error.\n", rows);
}

}  // namespace
