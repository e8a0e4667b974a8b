// MUSIC: the generative music. A one-second loop (mix) that the audio output plays
// over and over; every period frames one random note is mixed in at one of sixteen
// places while everything already in the loop fades by a quarter.
#pragma once

#include <cstdint>

struct LIST;
struct SAMPLE;

struct MUSIC {
  int32_t countdown;  // frames left before the next note; 0 at creation
  int32_t period;     // frames between two notes; 10 at creation; written by the scenes
  SAMPLE* mix;        // the loop buffer, 44100 values, owned; queued by the music feed
  LIST* notes;        // the notes to pick from, owned SAMPLEs
};

// The lock shared with the thread that plays the loop: every player takes it around
// each change of its loop. Given once at start-up by the layer that owns the audio
// device; until then (or with nulls) no lock is taken.
void MUSICSetLock(void (*lock)(), void (*unlock)());
// Creates a player with a silent one-second loop and no notes; null when memory runs out.
MUSIC* MUSICNew();
// Appends a note; the player owns it from then on.
void MUSICAdd(MUSIC* music, SAMPLE* note);
// One frame of the player: every period-th call mixes a new note into the loop.
void MUSICStep(MUSIC* music);
// Frees the loop, the notes, the list and the record; nulls the caller's pointer.
void MUSICFree(MUSIC** music);
// Reports a misuse ("MUSIC ERROR") when the module's error switch is on.
void MUSICError();
