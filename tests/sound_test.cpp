// Synthesis: the one-period table (its quarter-wave construction, truncation and
// peak), tones read from it by the 32768-scaled phase, and lengths other than
// one second.

#include "audio/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/sample.h"

#include "misuse.h"

namespace {

constexpr int32_t second = 44100;

// The table entry for index j in 0..44099, from the first-quarter values by
// quadrant, in double precision with the single-precision quarter turn.
int32_t referenceTable(int32_t j) {
  const double h = static_cast<float>(std::numbers::pi / 2);
  auto quarterValue = [h](int32_t i) { return static_cast<int32_t>(std::sin(i * h / 11025) * 32767); };
  if (j <= 11025) return quarterValue(j);
  if (j <= 22050) return quarterValue(22050 - j);
  if (j <= 33075) return -quarterValue(j - 22050);
  return -quarterValue(44100 - j);
}

// A tone as the phase form computes it: index = phase >> 15, phase wrapping at
// 44100 * 32768 by one subtraction.
std::vector<int32_t> referenceTone(const std::vector<int32_t>& table, int32_t f, int32_t length) {
  std::vector<int32_t> out;
  int32_t phase = 0;
  for (int32_t i = 0; i < length; ++i) {
    out.push_back(table[phase >> 15]);
    phase += f * 32768;
    if (phase >= 1445068800) phase -= 1445068800;
  }
  return out;
}

std::vector<int32_t> values(const SAMPLE* sample) {
  return std::vector<int32_t>(sample->samples, sample->samples + sample->length);
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(note = SAMPLENew(), nullptr); }
  void TearDown() override { SAMPLEFree(&note); }
  std::vector<int32_t> tone(int32_t frequency, int32_t length) {
    SAMPLESetLength(note, length);
    for (int32_t i = 0; i < length; ++i) note->samples[i] = 12345;
    SOUNDSine(note, frequency);
    return values(note);
  }
  SAMPLE* note = nullptr;
};

TEST_F(Sound, OneHertzIsTheTableItself) {
  const std::vector<int32_t> table = tone(1, second);
  struct Case { int32_t index, value; };
  const Case cases[] = {{0, 0},     {1, 4},       {11025, 32766},
                        {22050, 0}, {33075, -32766}, {44099, -4}};
  for (const Case& c : cases) EXPECT_EQ(table[c.index], c.value) << "index " << c.index;
  for (int32_t j = 0; j < second; ++j) ASSERT_EQ(table[j], referenceTable(j)) << "index " << j;
}

// The phase form holds while phase + f * 32768 stays below 2^31, up to 21424 Hz;
// above that value i is still table[(i * f) mod 44100].
TEST_F(Sound, TonesMatchThePhaseForm) {
  const std::vector<int32_t> table = tone(1, second);
  for (int32_t f : {0, 2, 3, 440, 1001, 4095, 11025, 21424}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(tone(f, second), referenceTone(table, f, second));
  }
  for (int32_t f : {22050, 30001, 44099}) {
    SCOPED_TRACE(f);
    const std::vector<int32_t> v = tone(f, second);
    for (int64_t i = 0; i < second; ++i) ASSERT_EQ(v[i], table[(i * f) % second]) << i;
  }
}

TEST_F(Sound, QuarterRateRepeatsFourValues) {
  const std::vector<int32_t> v = tone(11025, 12);
  EXPECT_EQ(v, (std::vector<int32_t>{0, 32766, 0, -32766, 0, 32766, 0, -32766, 0, 32766, 0,
                                     -32766}));
  EXPECT_EQ(tone(0, 100), std::vector<int32_t>(100, 0));
}

TEST_F(Sound, LongerThanASecondKeepsCycling) {
  const std::vector<int32_t> table = tone(1, second);
  const std::vector<int32_t> v = tone(3, second + 100);
  for (int32_t i = 0; i < second + 100; ++i) ASSERT_EQ(v[i], table[(i * 3) % second]) << i;
}

TEST_F(Sound, FrequenciesOutsideOnePeriodAlias) {
  const std::vector<int32_t> one = tone(1, second);
  EXPECT_EQ(tone(second + 1, second), one);
  std::vector<int32_t> negated;
  for (int32_t v : one) negated.push_back(-v);
  EXPECT_EQ(tone(-1, second), negated);
  EXPECT_EQ(tone(3 * second + 440, second), tone(440, second));
}

TEST_F(Sound, EmptySampleIsLeftAlone) {
  SAMPLESetLength(note, 4);
  for (int32_t i = 0; i < 4; ++i) note->samples[i] = 7;
  SAMPLESetLength(note, 0);
  SOUNDSine(note, 440);
  EXPECT_EQ(std::vector<int32_t>(note->samples, note->samples + 4), std::vector<int32_t>(4, 7));
}

TEST(SoundMisuse, ANullSampleIsReportedOnce) {
  EXPECT_EQ(misuse::printed([] { SOUNDSine(nullptr, 440); }), "SOUND Error.\n");
}

}  // namespace
