// The demo program: the objects every scene shares, the switches the keys toggle,
// start-up and teardown, the key commands and the fade-out. Everything here runs on
// the main thread; the objects live until DemoFree or the process exits.
#pragma once

#include <cstdint>

struct CURSORX;
struct IMG;
struct LFONT;
struct LIST;
struct LSCROLL;
struct MUSIC;
struct RASTER;
struct SAMPLE;
struct SDLDPY;
struct SDLKBD;
struct SDLSND;

inline constexpr int32_t DemoWidth = 256;
inline constexpr int32_t DemoHeight = 256;
inline constexpr uint32_t DemoSeed = 563130741u;
inline constexpr int32_t DemoNotes = 32;
inline constexpr int32_t DemoScrollers = 16;
inline constexpr int32_t DemoColors = 1536;

// The scenes of the cycle.
enum class DemoScene { Words, Objects, Scrollers, Stars, Curves };

struct DEMO {
  SDLDPY* display;
  SDLKBD* keyboard;
  SDLSND* audio;   // null when there is no sound
  IMG* frame;      // every scene draws into it
  IMG* work1;      // target of the glow (or its copy)
  IMG* work2;      // target of the blur (or its copy)
  CURSORX* wave;   // the raster bars' wave
  RASTER* raster;
  LIST* font;      // the line font: glyph n draws character code n
  LFONT* writer;   // title letters, words, readout, scroll texts
  LSCROLL* scrollers[DemoScrollers];
  LIST* shapes;         // the shape library
  LFONT* shapeWriter;   // draws library shape n as character n
  MUSIC* music;
  SAMPLE* colors;       // 1536 random colours of the stars and curves scenes
  // Switches, 0 = off; a key toggles between 0 and 1.
  uint8_t fade;
  uint8_t glow;
  uint8_t blur;
  uint8_t readout;
  uint8_t radials;
  uint8_t next;         // the next-scene flag, set by Space
  uint32_t fadeColor;   // 0x00RRGGBB subtracted from the frame every frame
  DemoScene scene;      // the scene running now
};

extern DEMO demo;
// The name the show's own messages begin with; a tool running the show sets its own.
extern const char* DemoProgram;

// Creates every shared object, in the order that fixes the random sequence.
void DemoInit();
// Frees every object DemoInit made and empties the record, so that another DemoInit
// starts from nothing (the audio device first, so it stops reading the music).
void DemoFree();
// Creates the music with its 32 synthesized notes.
void DemoInitMusic();
// Adds the show's 32 notes to the music: one second each, a random pitch for each,
// higher ones quieter. False when memory runs out.
bool DemoAddNotes(MUSIC* music);
// Applies one key command; does not return on a quit key.
void DemoKeyCommand(uint8_t key);
// Fades the frame image to black on screen in 32 shown steps.
void DemoFadeOut();
