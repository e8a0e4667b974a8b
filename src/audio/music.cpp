// The generative music: a one-second loop that the audio output plays over and
// over. Every period frames one random note enters at a quarter of its amplitude
// at one of sixteen places while everything already in the loop fades by a
// quarter. The player owns its loop and its notes.

#include "audio/music.h"

#include <cstdio>
#include <cstdlib>

#include "audio/sample.h"
#include "foundation/list.h"
#include "foundation/random.h"
#include "foundation/report.h"

namespace {

constexpr int32_t loopLength = 44100;  // one second at the audio rate
constexpr int32_t initialPeriod = 10;

void (*lockAudio)() = nullptr;
void (*unlockAudio)() = nullptr;

// mix[i] = floor((3 mix[i] + note[i]) / 4) over count values, in wrapping 32-bit
// arithmetic with an arithmetic shift: the doubling, the sum with note + mix and
// the shift right by 2 of the step, in one pass. A null note adds nothing.
void blend(int32_t* mix, const int32_t* note, int32_t count) {
  if (note == nullptr) {
    for (int32_t i = 0; i < count; ++i) mix[i] = static_cast<int32_t>(3u * static_cast<uint32_t>(mix[i])) >> 2;
    return;
  }
  for (int32_t i = 0; i < count; ++i)
    mix[i] = static_cast<int32_t>(3u * static_cast<uint32_t>(mix[i]) + static_cast<uint32_t>(note[i])) >> 2;
}

// Blends the loop values from `from` on, count of them, with the note values
// from `start` on; the note is silent from its length on, and all through when
// it has no storage.
void blendFrom(int32_t* mix, int32_t from, int32_t count, const SAMPLE* note, int32_t start) {
  const int32_t length = note->samples != nullptr ? note->length : 0;
  const int32_t heard = length - start < count ? length - start : count;
  const int32_t voiced = heard > 0 ? heard : 0;
  blend(mix + from, voiced > 0 ? note->samples + start : nullptr, voiced);
  blend(mix + from + voiced, nullptr, count - voiced);
}

// Mixes the note in at the offset: loop value i meets note value
// (i - offset) mod L, the note read as silence past its length.
void mixNote(SAMPLE* mix, const SAMPLE* note, int32_t offset) {
  const int32_t length = mix->length;
  const int32_t shift = offset % length;
  blendFrom(mix->samples, 0, shift, note, length - shift);
  blendFrom(mix->samples, shift, length - shift, note, 0);
}

// One of sixteen start points: a random subset of L/2, L/4, L/8 and L/16. The
// four bits are drawn in this order, after the note.
int32_t drawOffset(int32_t length) {
  int32_t offset = 0;
  for (int32_t shift = 1; shift <= 4; ++shift) offset += (velk::rand() % 2) * (length >> shift);
  return offset;
}

}  // namespace

MUSIC* MUSICNew() {
  auto* music = static_cast<MUSIC*>(std::calloc(1, sizeof(MUSIC)));
  if (music == nullptr) { MUSICError(); return nullptr; }
  music->mix = SAMPLENew();
  music->period = initialPeriod;
  music->notes = LISTNew();
  SAMPLESetLength(music->mix, loopLength);
  if (music->mix == nullptr || music->notes == nullptr || music->mix->length != loopLength) {
    MUSICError();
    MUSICFree(&music);
    return nullptr;
  }
  return music;
}

void MUSICAdd(MUSIC* music, SAMPLE* note) {
  if (music == nullptr || note == nullptr || music->notes == nullptr) return;
  LISTAdd(music->notes, note);
}

// Both or neither: a lock without its release would block the audio thread for good.
void MUSICSetLock(void (*lock)(), void (*unlock)()) {
  const bool paired = (lock == nullptr) == (unlock == nullptr);
  lockAudio = paired ? lock : nullptr;
  unlockAudio = paired ? unlock : nullptr;
  if (!paired) MUSICError();
}

// Counts down the frames and, when a note is due, mixes it in:
// mix[i] = floor((3 mix[i] + note[(i - offset) mod L]) / 4). Without notes
// there is nothing to pick and nothing is drawn.
void MUSICStep(MUSIC* music) {
  if (music == nullptr) return;
  music->countdown -= 1;
  if (music->countdown > 0) return;
  music->countdown = music->period;
  SAMPLE* mix = music->mix;
  if (mix == nullptr) { MUSICError(); return; }
  if (music->notes == nullptr || music->notes->count <= 0) { MUSICError(); return; }
  const int32_t k = velk::rand() % music->notes->count;
  const int32_t offset = drawOffset(mix->length);
  auto* note = static_cast<const SAMPLE*>(LISTGet(music->notes, k));
  if (note == nullptr) return;
  if (mix->samples == nullptr || mix->length < 1) { MUSICError(); return; }
  // The audio thread must see one change, so the whole pass runs under the lock.
  if (lockAudio != nullptr) lockAudio();
  mixNote(mix, note, offset);
  if (unlockAudio != nullptr) unlockAudio();
}

void MUSICFree(MUSIC** music) {
  if (music == nullptr || *music == nullptr) { MUSICError(); return; }
  MUSIC* m = *music;
  if (m->mix != nullptr) SAMPLEFree(&m->mix);
  if (m->notes != nullptr) {
    while (m->notes->count > 0) {
      auto* note = static_cast<SAMPLE*>(LISTPop(m->notes));
      if (note != nullptr) SAMPLEFree(&note);
    }
    LISTFree(&m->notes);
  }
  std::free(m);
  *music = nullptr;
}

void MUSICError() {
  velk::report(velk::Switch::Off, "MUSIC ERROR\n");
}
