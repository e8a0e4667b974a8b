// Music player: the first notes against a reference replayed from the same
// random draws, the fade towards a steady note, the timing of period changes,
// the sixteen start points and a player without notes.

#include "audio/music.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

#include "headless/headless.h"
#include "foundation/list.h"
#include "foundation/random.h"
#include "audio/sample.h"
#include "platform/sdlsnd.h"

#include "misuse.h"

namespace {

constexpr uint32_t seed = 563130741;

SAMPLE* makeNote(int32_t length, int32_t (*value)(int32_t)) {
  SAMPLE* note = SAMPLENew();
  SAMPLESetLength(note, length);
  for (int32_t i = 0; i < length; ++i) note->samples[i] = value(i);
  return note;
}

// Three notes unlike each other and unlike any rotation of themselves, with
// negative values so that rounding down shows.
int32_t rampNote(int32_t i) { return (i * 7919) % 65533 - 32766; }
int32_t squareNote(int32_t i) { return (i / 100) % 2 == 0 ? 30001 : -29999; }
int32_t stairNote(int32_t i) { return (i % 44100) / 3 - 7351; }
int32_t steadyNote(int32_t) { return 4000; }
int32_t impulseNote(int32_t i) { return i == 0 ? 4000 : 0; }

int32_t floorQuarter(int64_t x) { return static_cast<int32_t>(x >= 0 ? x / 4 : -((-x + 3) / 4)); }

std::vector<int32_t> values(const SAMPLE* sample) {
  return std::vector<int32_t>(sample->samples, sample->samples + sample->length);
}

// One note mixed the way the player is meant to: the five draws replayed from
// the generator, then mix[i] = floor((3 mix[i] + note[(i - offset) mod L]) / 4).
int32_t mixReference(std::vector<int32_t>& mix, const std::vector<const SAMPLE*>& notes) {
  const auto length = static_cast<int32_t>(mix.size());
  const int32_t k = velk::rand() % static_cast<int32_t>(notes.size());
  int32_t offset = 0;
  for (int32_t shift = 1; shift <= 4; ++shift) offset += (velk::rand() & 1) * (length >> shift);
  for (int32_t i = 0; i < length; ++i) {
    const int32_t from = ((i - offset) % length + length) % length;
    mix[i] = floorQuarter(3 * static_cast<int64_t>(mix[i]) + notes[k]->samples[from]);
  }
  return offset;
}

// The step's mixing in its plain form, one SAMPLE pass after another over a
// scratch buffer, with the same five draws: scratch = note, rotated by the
// offset, plus mix; then mix doubled, plus scratch, shifted right by 2.
void plainMix(SAMPLE* mix, const std::vector<SAMPLE*>& notes) {
  SAMPLE* scratch = SAMPLENew();
  SAMPLESetLength(scratch, mix->length);
  const int32_t k = velk::rand() % static_cast<int32_t>(notes.size());
  int32_t offset = 0;
  for (int32_t shift = 1; shift <= 4; ++shift) offset += (velk::rand() % 2) * (mix->length >> shift);
  SAMPLEAdd(scratch, notes[k]);
  SAMPLERotate(scratch, offset);
  SAMPLEAdd(scratch, mix);
  SAMPLEShiftLeft(mix, 1);
  SAMPLEAdd(mix, scratch);
  SAMPLEShiftRight(mix, 2);
  SAMPLEFree(&scratch);
}

class Music : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(music = MUSICNew(), nullptr); }
  void TearDown() override { MUSICFree(&music); }
  std::vector<const SAMPLE*> addNotes(int32_t length) {
    std::vector<const SAMPLE*> notes;
    for (auto value : {rampNote, squareNote, stairNote}) {
      notes.push_back(makeNote(length, value));
      MUSICAdd(music, const_cast<SAMPLE*>(notes.back()));
    }
    return notes;
  }
  MUSIC* music = nullptr;
};

TEST_F(Music, NewPlayerHasASilentSecondAndNoNotes) {
  EXPECT_EQ(music->countdown, 0);
  EXPECT_EQ(music->period, 10);
  EXPECT_EQ(music->notes->count, 0);
  EXPECT_EQ(values(music->mix), std::vector<int32_t>(44100, 0));
}

TEST_F(Music, NotesEnterAtCallsOneElevenAndTwentyOneAsReplayed) {
  const std::vector<const SAMPLE*> notes = addNotes(44100);
  velk::srand(seed);
  std::vector<std::vector<int32_t>> after;
  for (int call = 1; call <= 25; ++call) {
    MUSICStep(music);
    after.push_back(values(music->mix));
  }
  velk::srand(seed);
  std::vector<int32_t> expected(44100, 0);
  ASSERT_NE(mixReference(expected, notes), 0) << "the seed should give a rotated first note";
  for (int call = 1; call <= 25; ++call) {
    SCOPED_TRACE(call);
    if (call == 11 || call == 21) mixReference(expected, notes);
    ASSERT_EQ(after[call - 1], expected);
  }
}

TEST_F(Music, LoopsOfOtherLengthsUseTheirOwnStartPoints) {
  const std::vector<const SAMPLE*> notes = addNotes(44100);
  music->period = 1;
  for (int32_t length : {1000, 44100, 7, 44100}) {
    SCOPED_TRACE(length);
    SAMPLESetLength(music->mix, length);
    SAMPLEClear(music->mix);
    velk::srand(seed + static_cast<uint32_t>(length));
    MUSICStep(music);
    MUSICStep(music);
    velk::srand(seed + static_cast<uint32_t>(length));
    std::vector<int32_t> expected(static_cast<size_t>(length), 0);
    mixReference(expected, notes);
    mixReference(expected, notes);
    EXPECT_EQ(values(music->mix), expected);
  }
}

// Notes shorter and longer than the loop, one without storage, and values of any
// size (sums wrap), against the plain passes over many seeds and loop lengths.
TEST_F(Music, StepMatchesThePlainPassesOnRandomNotesAndLoops) {
  uint32_t state = 7130;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  std::vector<SAMPLE*> notes;
  for (int32_t length : {44100, 30000, 50000, 0, 1, 2757, 44100}) {
    SAMPLE* note = SAMPLENew();
    SAMPLESetLength(note, length);
    const uint32_t range = length % 2 == 0 ? 65533u : 0xFFFFFFFFu;  // some wrap when summed
    for (int32_t i = 0; i < length; ++i) note->samples[i] = static_cast<int32_t>(next() % range) - 32766;
    notes.push_back(note);
    MUSICAdd(music, note);
  }
  std::free(notes[3]->samples);  // a note without storage mixes as silence
  notes[3]->samples = nullptr;
  SAMPLE* plain = SAMPLENew();
  for (int32_t length : {44100, 1, 2, 17, 1000, 44100}) {
    SAMPLESetLength(music->mix, length);
    SAMPLESetLength(plain, length);
    for (int32_t i = 0; i < length; ++i) music->mix->samples[i] = plain->samples[i] = static_cast<int32_t>(next());
    for (int round = 0; round < 12; ++round) {
      const uint32_t seed = next();
      music->countdown = 1;
      velk::srand(seed);
      MUSICStep(music);
      velk::srand(seed);
      plainMix(plain, notes);
      ASSERT_EQ(values(music->mix), values(plain)) << "loop of " << length << ", round " << round;
    }
  }
  SAMPLEFree(&plain);
}

TEST_F(Music, SteadyNoteIsApproachedByQuarters) {
  MUSICAdd(music, makeNote(44100, steadyNote));
  music->period = 1;
  for (int32_t expected : {1000, 1750, 2312, 2734}) {
    MUSICStep(music);
    EXPECT_EQ(values(music->mix), std::vector<int32_t>(44100, expected));
  }
}

TEST_F(Music, NewPeriodTakesEffectAfterTheNextNote) {
  MUSICAdd(music, makeNote(44100, steadyNote));
  music->period = 9;
  std::vector<int> noteCalls;
  for (int call = 1; call <= 17; ++call) {
    if (call == 3) {
      ASSERT_EQ(music->countdown, 8);
      music->period = 3;
    }
    const int32_t before = music->mix->samples[0];
    MUSICStep(music);
    if (music->mix->samples[0] != before) noteCalls.push_back(call);
  }
  EXPECT_EQ(noteCalls, (std::vector<int>{1, 10, 13, 16}));
}

TEST_F(Music, NotesStartAtTheSixteenSubsetSumsOfHalvesOfTheLoop) {
  MUSICAdd(music, makeNote(44100, impulseNote));
  music->period = 1;
  velk::srand(seed);
  std::set<int32_t> starts;
  for (int trial = 0; trial < 300; ++trial) {
    SAMPLEClear(music->mix);
    MUSICStep(music);
    for (int32_t i = 0; i < 44100; ++i)
      if (music->mix->samples[i] != 0) starts.insert(i);
  }
  std::set<int32_t> sums;
  for (int bits = 0; bits < 16; ++bits)
    sums.insert((bits & 1) * 22050 + (bits >> 1 & 1) * 11025 + (bits >> 2 & 1) * 5512 +
                (bits >> 3 & 1) * 2756);
  EXPECT_EQ(starts, sums);
}

TEST_F(Music, StepWithoutNotesDrawsNothingAndKeepsTheLoop) {
  SAMPLESet(music->mix, 5, 123);
  velk::srand(seed);
  MUSICStep(music);
  const int32_t next = velk::rand();
  velk::srand(seed);
  EXPECT_EQ(next, velk::rand());
  std::vector<int32_t> expected(44100, 0);
  expected[5] = 123;
  EXPECT_EQ(values(music->mix), expected);
}

// A lock that records what the player did inside it: the loop as it was when the
// lock was taken and whether it had changed by the release.
struct LockProbe {
  const MUSIC* music = nullptr;
  int locks = 0;
  int changedInside = 0;
  std::vector<int32_t> atLock;
};
LockProbe probe;
void probeLock() {
  ++probe.locks;
  probe.atLock = values(probe.music->mix);
}
void probeUnlock() {
  if (values(probe.music->mix) != probe.atLock) ++probe.changedInside;
}

// The player changes its loop only inside the lock it was given, once per note;
// without a lock, or with half of one, it locks nothing.
TEST_F(Music, EachNoteEntersInsideTheLockGivenAtStartUp) {
  addNotes(44100);
  music->period = 3;
  probe = LockProbe{};
  probe.music = music;
  MUSICSetLock(probeLock, probeUnlock);
  for (int i = 0; i < 7; ++i) MUSICStep(music);  // notes at calls 1, 4 and 7
  EXPECT_EQ(probe.locks, 3);
  EXPECT_EQ(probe.changedInside, 3);
  MUSICSetLock(probeLock, nullptr);
  for (int i = 0; i < 3; ++i) MUSICStep(music);
  MUSICSetLock(nullptr, nullptr);
  for (int i = 0; i < 3; ++i) MUSICStep(music);
  EXPECT_EQ(probe.locks, 3);
}

void collect(const uint8_t* bytes, int length, void* user) {
  auto* heard = static_cast<std::vector<uint8_t>*>(user);
  heard->assign(bytes, bytes + length);
}

// The queued loop is played as it is after each step, so a step must leave the
// audio lock released for the device to go on.
TEST_F(Music, DevicePlaysTheLoopAsEachStepLeavesIt) {
  HEADLESSReset();
  std::vector<uint8_t> heard;
  HEADLESSSetAudioHook(collect, &heard);
  SDLSND* snd = SDLSNDNew();
  ASSERT_NE(snd, nullptr);
  MUSICAdd(music, makeNote(44100, steadyNote));
  music->period = 1;
  SDLSNDPlaySAMPLE(snd, music->mix);
  for (int32_t expected : {1000, 1750}) {
    MUSICStep(music);
    heard.clear();
    HEADLESSPumpAudio();
    ASSERT_EQ(heard.size(), 8192u);
    EXPECT_EQ(static_cast<int16_t>(heard[8190] | heard[8191] << 8), expected);
    EXPECT_EQ(static_cast<int16_t>(heard[0] | heard[1] << 8), expected);
  }
  SDLSNDFree(&snd);
  HEADLESSReset();
}

TEST(MusicFree, FreeReleasesEverythingAndNullsThePointer) {
  MUSIC* music = MUSICNew();
  ASSERT_NE(music, nullptr);
  MUSICAdd(music, makeNote(44100, steadyNote));
  MUSICAdd(music, makeNote(10, impulseNote));
  MUSICStep(music);
  MUSICFree(&music);
  EXPECT_EQ(music, nullptr);
}

// A player with one note queued for its next step, for the refused calls to leave
// alone.
struct MusicState {
  MUSIC* music = MUSICNew();
  MusicState() { MUSICAdd(music, makeNote(4, steadyNote)); }
  ~MusicState() { MUSICFree(&music); }
  auto snapshot() const {
    return std::make_tuple(music->countdown, music->period, music->notes->count, values(music->mix));
  }
};

TEST(MusicMisuse, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = MusicState;
  const misuse::Row<State> refused[] = {
      {"MUSICFree(null)", [](State&) { MUSICFree(nullptr); }},
      {"MUSICFree(&null)", [](State&) { MUSIC* none = nullptr; MUSICFree(&none); }},
      {"MUSICSetLock(lock without unlock)", [](State&) {
         MUSICSetLock(probeLock, nullptr);
       }},
      {"MUSICStep(no notes)", [](State&) {
         MUSIC* silent = MUSICNew();
         velk::srand(seed);
         const int32_t first = velk::rand();
         velk::srand(seed);
         MUSICStep(silent);
         EXPECT_EQ(velk::rand(), first) << "nothing drawn";
         MUSICFree(&silent);
       }},
  };
  misuse::expectRefused("MUSIC ERROR\n", refused);
  // A missing player or note is no misuse: nothing happens and nothing is reported.
  const misuse::Row<State> ignored[] = {
      {"MUSICAdd(null, note)", [](State&) {
         SAMPLE* note = makeNote(4, steadyNote);
         MUSICAdd(nullptr, note);
         SAMPLEFree(&note);
       }},
      {"MUSICAdd(music, null)", [](State& s) { MUSICAdd(s.music, nullptr); }},
      {"MUSICStep(null)", [](State&) { MUSICStep(nullptr); }},
  };
  misuse::expectRefused("", ignored);
}

}  // namespace
