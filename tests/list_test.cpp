// Lists: growth by doubling, order across growth and removal, the ends of the
// index range, and refused calls answered with their sentinels and one report.

#include "foundation/list.h"

#include <gtest/gtest.h>

#include "misuse.h"

#include <cstdlib>
#include <vector>

namespace {

// Distinct addresses to store; a list never looks at what they point to.
int items[8];

// Reads through LISTGet and stops at count, so slots past the end are not seen; tests that care
// about those look at list->items directly.
std::vector<void*> contents(const LIST* list) {
  std::vector<void*> out;
  for (int32_t i = 0; i < list->count; ++i) out.push_back(LISTGet(list, i));
  return out;
}

// Gives each test a fresh list. A test may free it itself: LISTFree then nulls the pointer and
// TearDown skips it, since freeing a null list is a refused call.
class List : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(list = LISTNew(), nullptr); }
  void TearDown() override {
    if (list != nullptr) LISTFree(&list);
  }
  // Takes n up to 8, the size of the items array.
  void addItems(int n) {
    for (int i = 0; i < n; ++i) LISTAdd(list, &items[i]);
  }
  LIST* list = nullptr;
};

TEST_F(List, GrowsByDoublingOnlyWhenFullAndKeepsOrder) {
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->capacity, 2);
  // Entry i is the capacity after add i + 1. The third add finds 2 slots full and doubles to 4,
  // the fifth doubles to 8; the second, fourth and eighth just fill the last slot.
  const int32_t expectedCapacity[] = {2, 2, 4, 4, 8, 8, 8, 8};
  for (int i = 0; i < 8; ++i) {
    LISTAdd(list, &items[i]);
    EXPECT_EQ(list->capacity, expectedCapacity[i]) << "after add " << i + 1;
    EXPECT_EQ(list->count, i + 1);
  }
  const std::vector<void*> expected = {&items[0], &items[1], &items[2], &items[3],
                                       &items[4], &items[5], &items[6], &items[7]};
  EXPECT_EQ(contents(list), expected);
}

TEST_F(List, PopTakesTheLastItem) {
  // Popping an empty list must leave count at 0, not take it to -1.
  EXPECT_EQ(LISTPop(list), nullptr);
  EXPECT_EQ(list->count, 0);
  addItems(3);
  EXPECT_EQ(LISTPop(list), &items[2]);
  EXPECT_EQ(contents(list), (std::vector<void*>{&items[0], &items[1]}));
}

TEST_F(List, RemoveShiftsLaterItemsTowardsTheFront) {
  addItems(4);
  LISTRemove(list, 1);
  EXPECT_EQ(contents(list), (std::vector<void*>{&items[0], &items[2], &items[3]}));
  // Index 3 is now past count, so the slot is read directly: after the shift the vacated place
  // must not keep a stale pointer.
  EXPECT_EQ(list->items[3], nullptr);
  LISTRemove(list, 0);
  EXPECT_EQ(contents(list), (std::vector<void*>{&items[2], &items[3]}));
  EXPECT_EQ(list->items[2], nullptr);
}

TEST_F(List, RemovingTheOnlyItemEmptiesItsSlot) {
  addItems(1);
  LISTRemove(list, 0);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->items[0], nullptr);
}

// A stored null reads the same as the answer to a refused LISTGet, so only count tells the two
// apart.
TEST_F(List, NullItemIsStoredLikeAnyOther) {
  LISTAdd(list, &items[0]);
  LISTAdd(list, nullptr);
  LISTAdd(list, &items[1]);
  EXPECT_EQ(list->count, 3);
  EXPECT_EQ(LISTGet(list, 1), nullptr);
  EXPECT_EQ(LISTGet(list, 2), &items[1]);
}

TEST_F(List, FreeNullsThePointerAndLeavesTheItems) {
  // The items lie inside a vector's own storage, which the list must not try to release.
  std::vector<int> owned = {7, 8};
  LISTAdd(list, &owned[0]);
  LISTAdd(list, &owned[1]);
  LISTFree(&list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(owned, (std::vector<int>{7, 8}));
}

// Doubling a capacity of 0 would stay at 0, so the first add has to start at 2. The record is on
// the stack; only its slot array is released, with std::free.
TEST(ListRecord, ZeroFilledRecordGetsSlotsOnFirstAdd) {
  LIST list{};
  LISTAdd(&list, &items[0]);
  EXPECT_EQ(list.capacity, 2);
  EXPECT_EQ(LISTGet(&list, 0), &items[0]);
  std::free(list.items);
}

// A list of three items for the refused calls to leave alone.
struct ListState {
  LIST* list = LISTNew();
  ListState() {
    for (int i = 0; i < 3; ++i) LISTAdd(list, &items[i]);
  }
  ~ListState() { LISTFree(&list); }
  std::vector<void*> snapshot() const {
    // Copies all capacity slots, the spare fourth included, and adds count as one more entry, so a
    // stray write past the end shows too.
    std::vector<void*> slots(list->items, list->items + list->capacity);
    slots.push_back(reinterpret_cast<void*>(intptr_t(list->count)));
    return slots;
  }
};

TEST(ListMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  const misuse::Row<ListState> rows[] = {
      {"LISTFree(null)", [](ListState&) { LISTFree(nullptr); }},
      {"LISTFree(&null)", [](ListState&) { LIST* none = nullptr; LISTFree(&none); }},
      {"LISTAdd(null, item)", [](ListState&) { LISTAdd(nullptr, &items[0]); }},
      {"LISTGet(null, 0)", [](ListState&) { EXPECT_EQ(LISTGet(nullptr, 0), nullptr); }},
      {"LISTGet(list, -1)", [](ListState& s) { EXPECT_EQ(LISTGet(s.list, -1), nullptr); }},
      {"LISTGet(list, count)", [](ListState& s) { EXPECT_EQ(LISTGet(s.list, 3), nullptr); }},
      {"LISTPop(null)", [](ListState&) { EXPECT_EQ(LISTPop(nullptr), nullptr); }},
      {"LISTPop(empty)", [](ListState&) {
         // Has capacity 2 but no slot array, so the pop must stop at the zero count before reading
         // a slot.
         LIST empty{2, 0, nullptr};
         EXPECT_EQ(LISTPop(&empty), nullptr);
         EXPECT_EQ(empty.count, 0);
       }},
      {"LISTRemove(null, 0)", [](ListState&) { LISTRemove(nullptr, 0); }},
      {"LISTRemove(list, -1)", [](ListState& s) { LISTRemove(s.list, -1); }},
      {"LISTRemove(list, count)", [](ListState& s) { LISTRemove(s.list, 3); }},
      {"LISTGrow(null)", [](ListState&) { EXPECT_FALSE(LISTGrow(nullptr)); }},
      {"LISTGrow(capacity past the limit)", [](ListState&) {
         // This capacity is 1073741824; doubled it would be 2147483648, one more than an int32_t
         // holds. The refusal must leave it unchanged.
         LIST huge{INT32_MAX / 2 + 1, 0, nullptr};
         EXPECT_FALSE(LISTGrow(&huge));
         EXPECT_EQ(huge.capacity, INT32_MAX / 2 + 1);
       }},
  };
  misuse::expectRefused("LIST error\n", rows);
}

}  // namespace
