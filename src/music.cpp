// The generative music: a one-second loop that the audio output plays over and
// over. Every period frames one random note enters at a quarter of its amplitude
// at one of sixteen places while everything already in the loop fades by a
// quarter. The player owns its loop and its notes.

#include "music.h"

#include <cstdio>
#include <cstdlib>

#include "list.h"
#include "random.h"
#include "sample.h"
#include "sdlsnd.h"

#ifndef MUSIC_ERROR_SWITCH
#define MUSIC_ERROR_SWITCH 0
#endif

namespace {

constexpr int32_t loopLength = 44100;  // one second at the audio rate
constexpr int32_t initialPeriod = 10;

// Work buffer of every player's steps, kept at the length of the loop last
// stepped so a one-second allocation is not repeated per note.
SAMPLE* scratch = nullptr;

// Makes the scratch buffer exactly length values long; false when it cannot.
bool prepareScratch(int32_t length) {
  if (scratch != nullptr && scratch->length != length) SAMPLEFree(&scratch);
  if (scratch == nullptr) scratch = SAMPLENew();
  if (scratch == nullptr) return false;
  SAMPLESetLength(scratch, length);
  if (scratch->length != length) { SAMPLEFree(&scratch); return false; }
  return true;
}

// One of sixteen start points: a random subset of L/2, L/4, L/8 and L/16. The
// four bits are drawn in this order, after the note.
int32_t drawOffset(int32_t length) {
  int32_t offset = 0;
  for (int32_t shift = 1; shift <= 4; ++shift) offset += (velk::rand() % 2) * (length >> shift);
  return offset;
}

}  // namespace

// Creates a player with a silent one-second loop and no notes.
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

// Appends a note, which the player owns from then on.
void MUSICAdd(MUSIC* music, SAMPLE* note) {
  if (music == nullptr || note == nullptr || music->notes == nullptr) return;
  LISTAdd(music->notes, note);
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
  if (!prepareScratch(mix->length)) { MUSICError(); return; }
  SAMPLEClear(scratch);
  const int32_t k = velk::rand() % music->notes->count;
  const int32_t offset = drawOffset(mix->length);
  auto* note = static_cast<const SAMPLE*>(LISTGet(music->notes, k));
  if (note == nullptr) return;
  SAMPLEAdd(scratch, note);
  SAMPLERotate(scratch, offset);
  SAMPLEAdd(scratch, mix);  // scratch = rotated note + mix, ready for one pass
  // The audio thread must see one change: between the doubling and the final
  // shift the values reach four times full scale and would wrap if played.
  SDLSNDLock();
  SAMPLEShiftLeft(mix, 1);
  SAMPLEAdd(mix, scratch);
  SAMPLEShiftRight(mix, 2);
  SDLSNDUnlock();
}

// Frees the loop, every note, the list and the record.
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

// Reports a misuse of the player.
void MUSICError() {
  if (MUSIC_ERROR_SWITCH) std::fputs("MUSIC ERROR\n", stdout);
}
