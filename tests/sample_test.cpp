// Samples: storage kept across shortening, the range checks of access, wrapping
// addition, shifts that round towards minus infinity, rotation and overlapping
// range copies.

#include "audio/sample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "misuse.h"

namespace {

// Checks SAMPLE storage and the operations that work on it in place. The fixture supplies two new
// samples per test; fill sets a length and writes values, and values reads back just the part
// within the length, so tests that look at storage beyond it go to the samples pointer directly.
// Length and capacity are separate, and much of what is checked follows from that: shortening
// hides values without erasing them, while growing past the capacity brings new storage. The last
// test compares snapshots around refused calls.
std::vector<int32_t> values(const SAMPLE* sample) {
  return std::vector<int32_t>(sample->samples, sample->samples + sample->length);
}

// The length has to be set first, because SAMPLESet refuses an index at or beyond it. Values past
// the new length stay in storage, which some tests rely on.
void fill(SAMPLE* sample, const std::vector<int32_t>& v) {
  SAMPLESetLength(sample, static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) SAMPLESet(sample, static_cast<int32_t>(i), v[i]);
}

class Sample : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here makes the framework skip the test body, so tests can use both
    // pointers without checking them.
    ASSERT_NE(a = SAMPLENew(), nullptr);
    ASSERT_NE(b = SAMPLENew(), nullptr);
  }
  void TearDown() override {
    SAMPLEFree(&a);
    SAMPLEFree(&b);
  }
  SAMPLE* a = nullptr;
  SAMPLE* b = nullptr;
};

TEST_F(Sample, NewSampleIsEmptyWithThirtyTwoZeros) {
  EXPECT_EQ(a->length, 0);
  EXPECT_EQ(a->capacity, 32);
  // Reads beyond the length of 0, which is allowed up to the capacity: new storage is zeroed in
  // full.
  EXPECT_EQ(std::vector<int32_t>(a->samples, a->samples + 32), std::vector<int32_t>(32, 0));
  SAMPLESetLength(a, 44100);
  EXPECT_EQ(a->capacity, 44100);
  EXPECT_EQ(values(a), std::vector<int32_t>(44100, 0));
}

TEST_F(Sample, ShorteningKeepsTheStorageGrowingCopiesOnlyTheLength) {
  fill(a, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  SAMPLESetLength(a, 5);
  // Ten is within the capacity of 32, so the storage stays and 6 to 10 reappear untouched.
  SAMPLESetLength(a, 10);
  EXPECT_EQ(values(a), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  SAMPLESetLength(a, 5);
  SAMPLESetLength(a, 40);  // past the capacity: new storage, old length copied
  EXPECT_EQ(a->capacity, 40);
  // Only the five values within the length were carried over. The old 6 to 10 were still stored
  // but are not copied, so zeros follow from index 5.
  std::vector<int32_t> expected(40, 0);
  for (int i = 0; i < 5; ++i) expected[i] = i + 1;
  EXPECT_EQ(values(a), expected);
}

TEST_F(Sample, ReserveCutsTheLength) {
  fill(a, {1, 2, 3, 4, 5});
  // A capacity below the length of 5 is applied exactly, and the length falls to 3 with it so that
  // it never exceeds the storage.
  SAMPLEReserve(a, 3);
  EXPECT_EQ(a->capacity, 3);
  EXPECT_EQ(values(a), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(Sample, ClearZeroesOnlyTheLength) {
  fill(a, {1, 2, 3, 4});
  SAMPLESetLength(a, 3);
  SAMPLEClear(a);
  EXPECT_EQ(values(a), (std::vector<int32_t>{0, 0, 0}));
  // Index 3 lies outside the length but inside the capacity, so it can be read and must still hold
  // its old value.
  EXPECT_EQ(a->samples[3], 4);
}

TEST_F(Sample, AddCoversTheShorterLengthAndWraps) {
  fill(a, {10, 20, 30, 40, 50});
  fill(b, {1, -2, 3});
  SAMPLEAdd(a, b);
  EXPECT_EQ(values(a), (std::vector<int32_t>{11, 18, 33, 40, 50}));
  SAMPLEAdd(b, a);  // the longer source stops at the destination's length
  EXPECT_EQ(values(b), (std::vector<int32_t>{12, 16, 36}));
  // INT32_MAX + 1 must give INT32_MIN, and INT32_MIN - 1 must give INT32_MAX. Signed overflow is
  // undefined in C++, so the sum cannot rely on plain signed addition.
  fill(a, {INT32_MAX, INT32_MIN});
  fill(b, {1, -1});
  SAMPLEAdd(a, b);
  EXPECT_EQ(values(a), (std::vector<int32_t>{INT32_MIN, INT32_MAX}));
}

// Right shifts round towards minus infinity, left shifts wrap; a count of 32 is
// taken modulo 32, one outside 0..32 is refused.
TEST_F(Sample, ShiftsRoundDownAndWrap) {
  struct Case {
    const char* name;
    void (*shift)(SAMPLE*, int32_t);
    std::vector<int32_t> input;
    int32_t count;
    std::vector<int32_t> expected;  // empty: the input unchanged
  };
  // Shifting -5 right by 2 gives -2, since -1.25 rounds down, where division would give -1. By 31
  // only the sign is left: -1 for negative values, 0 for the others.
  const std::vector<int32_t> right = {-5, 5, -1, 7, INT32_MIN};
  // By 1, 0x40000000 moves into the sign bit and becomes INT32_MIN. By 31 only the lowest bit
  // survives, so odd values give INT32_MIN and 0x40000000 gives 0.
  const std::vector<int32_t> left = {-3, 3, 0x40000000, -1};
  const Case cases[] = {
      {"right", SAMPLEShiftRight, right, 2, {-2, 1, -1, 1, INT32_MIN / 4}},
      {"right", SAMPLEShiftRight, right, 0, {}},
      {"right", SAMPLEShiftRight, right, 32, {}},
      {"right", SAMPLEShiftRight, right, 31, {-1, 0, -1, 0, -1}},
      {"right", SAMPLEShiftRight, right, 33, {}},
      {"right", SAMPLEShiftRight, right, -1, {}},
      {"left", SAMPLEShiftLeft, left, 1, {-6, 6, INT32_MIN, -2}},
      {"left", SAMPLEShiftLeft, left, 32, {}},
      {"left", SAMPLEShiftLeft, left, 31, {INT32_MIN, INT32_MIN, 0, INT32_MIN}},
      {"left", SAMPLEShiftLeft, left, 33, {}},
      {"left", SAMPLEShiftLeft, left, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " by " << c.count);
    // The shift works in place, so each case needs the input written again.
    fill(a, c.input);
    c.shift(a, c.count);
    EXPECT_EQ(values(a), c.expected.empty() ? c.input : c.expected);
  }
}

TEST_F(Sample, RotateMovesValuesTowardsTheEnd) {
  struct Case { int32_t amount; std::vector<int32_t> expected; };
  // The value at index i moves to (i + amount) mod 5. Amount 7 therefore acts like 2, and 5
  // changes nothing.
  const Case cases[] = {
      {2, {4, 5, 1, 2, 3}}, {7, {4, 5, 1, 2, 3}}, {0, {1, 2, 3, 4, 5}},
      {5, {1, 2, 3, 4, 5}}, {1, {5, 1, 2, 3, 4}}, {4, {2, 3, 4, 5, 1}},
      {-1, {1, 2, 3, 4, 5}},  // refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    fill(a, {1, 2, 3, 4, 5});
    SAMPLERotate(a, c.amount);
    EXPECT_EQ(values(a), c.expected);
    EXPECT_EQ(a->length, 5);
  }
}

TEST_F(Sample, RotateOfAOneSecondBufferMatchesTheIndexRule) {
  const int32_t length = 44100;
  SAMPLESetLength(a, length);
  for (int32_t i = 0; i < length; ++i) a->samples[i] = i * 3 + 1;
  SAMPLERotate(a, 41343);
  for (int32_t i = 0; i < length; ++i) {
    // The length is added before the remainder because % keeps the sign of a negative left side.
    // Index 0 takes its value from 44100 - 41343 = 2757, which is 2757 * 3 + 1 = 8272.
    const int32_t from = (i - 41343 + length) % length;
    ASSERT_EQ(a->samples[i], from * 3 + 1) << "index " << i;
  }
}

TEST_F(Sample, CopyRangeWithinOneSampleIsExactInBothDirections) {
  struct Case { int32_t count, sourceStart, destinationStart; std::vector<int32_t> expected; };
  // In the first case a copy running forwards would overwrite 2 before reading it and give {1, 1,
  // 1, 1, 5}; the second needs the opposite direction. A count of 0 may start at 5, one past the
  // last value, without leaving the range.
  const Case cases[] = {
      {3, 0, 1, {1, 1, 2, 3, 5}},  // destination inside the source range: from the end
      {3, 1, 0, {2, 3, 4, 4, 5}},
      {2, 0, 3, {1, 2, 3, 1, 2}},
      {2, 1, 3, {1, 2, 3, 2, 3}},
      {5, 0, 0, {1, 2, 3, 4, 5}},
      {0, 5, 5, {1, 2, 3, 4, 5}},
      {3, 0, 3, {1, 2, 3, 4, 5}},   // refused: past the end
      {2, -1, 0, {1, 2, 3, 4, 5}},  // refused: negative start
      {2, 0, -1, {1, 2, 3, 4, 5}},
      {-2, 0, 1, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " from " << c.sourceStart << " to "
                                    << c.destinationStart);
    fill(a, {1, 2, 3, 4, 5});
    SAMPLECopyRange(a, a, c.count, c.sourceStart, c.destinationStart);
    EXPECT_EQ(values(a), c.expected);
  }
}

TEST_F(Sample, CopyRangeBetweenSamples) {
  fill(a, {1, 2, 3, 4, 5});
  fill(b, {0, 0, 0});
  SAMPLECopyRange(a, b, 2, 3, 1);
  EXPECT_EQ(values(b), (std::vector<int32_t>{0, 4, 5}));
}

TEST(SampleStorage, RecordWithoutStorageGetsItFromSetLength) {
  // Zero initialization leaves a null storage pointer with length and capacity 0, a state
  // SAMPLENew does not produce. Reading, clearing and rotating have to cope with it before
  // SAMPLESetLength allocates.
  SAMPLE sample{};
  EXPECT_EQ(SAMPLEGet(&sample, 0), 0);
  SAMPLEClear(&sample);
  SAMPLERotate(&sample, 1);
  SAMPLESetLength(&sample, 4);
  ASSERT_NE(sample.samples, nullptr);
  EXPECT_EQ(sample.capacity, 4);
  EXPECT_EQ(values(&sample), std::vector<int32_t>(4, 0));
  // The record is a local variable, so only its storage is released. Using std::free requires that
  // SAMPLESetLength allocate with malloc or one of its relatives.
  std::free(sample.samples);
}

// Two samples, {1, 2, 3, 4, 5} and {0, 0, 0} (its storage cut to 3 values), and an
// empty one, for the refused calls to leave alone.
struct SampleState {
  SAMPLE* a = SAMPLENew();
  SAMPLE* b = SAMPLENew();
  SAMPLE* empty = SAMPLENew();
  SampleState() {
    fill(a, {1, 2, 3, 4, 5});
    fill(b, {0, 0, 0});
    // Cuts the capacity from 32 to 3, so index 3 lies outside the storage as well as the length.
    SAMPLEReserve(b, 3);
  }
  ~SampleState() {
    // Goes through the addresses of the members because SAMPLEFree takes a pointer to the pointer.
    for (SAMPLE** sample : {&a, &b, &empty}) SAMPLEFree(sample);
  }
  auto snapshot() const {
    std::string records;
    // The record's bytes include the storage pointer, so a refused call that moved the storage
    // would be noticed even if the values stayed equal.
    for (const SAMPLE* sample : {a, b, empty}) records += misuse::bytesOf(*sample);
    return std::make_tuple(records, values(a), std::vector<int32_t>(b->samples, b->samples + 3));
  }
};

TEST(SampleMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = SampleState;
  // The two copies past an end miss by one: 1 + 3 = 4 against the three values of b as
  // destination, and 2 + 2 = 4 against the same three as source.
  const misuse::Row<State> rows[] = {
      {"SAMPLEFree(null)", [](State&) { SAMPLEFree(nullptr); }},
      {"SAMPLEFree(&null)", [](State&) { SAMPLE* none = nullptr; SAMPLEFree(&none); }},
      {"SAMPLEReserve(null, 4)", [](State&) { SAMPLEReserve(nullptr, 4); }},
      {"SAMPLEReserve(b, 0)", [](State& s) { SAMPLEReserve(s.b, 0); }},
      {"SAMPLESetLength(null, 4)", [](State&) { SAMPLESetLength(nullptr, 4); }},
      {"SAMPLESetLength(b, -1)", [](State& s) { SAMPLESetLength(s.b, -1); }},
      {"SAMPLEGet(null, 0)", [](State&) { EXPECT_EQ(SAMPLEGet(nullptr, 0), 0); }},
      {"SAMPLEGet(a, -1)", [](State& s) { EXPECT_EQ(SAMPLEGet(s.a, -1), 0); }},
      {"SAMPLEGet(b, length)", [](State& s) { EXPECT_EQ(SAMPLEGet(s.b, 3), 0); }},
      {"SAMPLESet(null, 0, 1)", [](State&) { SAMPLESet(nullptr, 0, 1); }},
      {"SAMPLESet(a, -1, 9)", [](State& s) { SAMPLESet(s.a, -1, 9); }},
      {"SAMPLESet(b, length, 9)", [](State& s) { SAMPLESet(s.b, 3, 9); }},
      {"SAMPLEClear(null)", [](State&) { SAMPLEClear(nullptr); }},
      {"SAMPLEAdd(a, null)", [](State& s) { SAMPLEAdd(s.a, nullptr); }},
      {"SAMPLEAdd(null, a)", [](State& s) { SAMPLEAdd(nullptr, s.a); }},
      {"SAMPLEShiftLeft(null, 1)", [](State&) { SAMPLEShiftLeft(nullptr, 1); }},
      {"SAMPLEShiftLeft(a, -1)", [](State& s) { SAMPLEShiftLeft(s.a, -1); }},
      {"SAMPLEShiftLeft(a, 33)", [](State& s) { SAMPLEShiftLeft(s.a, 33); }},
      {"SAMPLEShiftRight(null, 1)", [](State&) { SAMPLEShiftRight(nullptr, 1); }},
      {"SAMPLEShiftRight(a, -1)", [](State& s) { SAMPLEShiftRight(s.a, -1); }},
      {"SAMPLEShiftRight(a, 33)", [](State& s) { SAMPLEShiftRight(s.a, 33); }},
      {"SAMPLERotate(null, 1)", [](State&) { SAMPLERotate(nullptr, 1); }},
      {"SAMPLERotate(empty, 1)", [](State& s) { SAMPLERotate(s.empty, 1); }},
      {"SAMPLERotate(a, -1)", [](State& s) { SAMPLERotate(s.a, -1); }},
      {"SAMPLECopyRange(null, b, ...)", [](State& s) { SAMPLECopyRange(nullptr, s.b, 1, 0, 0); }},
      {"SAMPLECopyRange(a, null, ...)", [](State& s) { SAMPLECopyRange(s.a, nullptr, 1, 0, 0); }},
      {"SAMPLECopyRange(past the destination)", [](State& s) { SAMPLECopyRange(s.a, s.b, 3, 0, 1); }},
      {"SAMPLECopyRange(past the source)", [](State& s) { SAMPLECopyRange(s.b, s.a, 2, 2, 0); }},
      {"SAMPLECopyRange(negative start)", [](State& s) { SAMPLECopyRange(s.a, s.b, 1, -1, 0); }},
  };
  misuse::expectRefused("SAMPLE error\n", rows);
}

}  // namespace
