// The demo's spine: the shared objects and switches, start-up in the order that
// fixes the random sequence of the whole show, teardown, the key commands and the
// fade-out. It calls no scene and no part of the frame tail.

#include "show/demo.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "audio/music.h"
#include "audio/sample.h"
#include "audio/sound.h"
#include "effects/lscroll.h"
#include "effects/raster.h"
#include "foundation/cursorx.h"
#include "foundation/list.h"
#include "foundation/random.h"
#include "imaging/img.h"
#include "platform/fps.h"
#include "platform/sdldpy.h"
#include "platform/sdlkbd.h"
#include "platform/sdlsnd.h"
#include "show/builtin.h"
#include "show/controls.h"
#include "vector/lfont.h"
#include "vector/obj2d.h"
#include "vector/shapetext.h"

DEMO demo = {};
const char* DemoProgram = "velk7130";

namespace {

// The colour table: six runs of 256 equal colours around the colour circle.
constexpr uint32_t colorRuns[6] = {0x00FF01, 0x00FEFF, 0x0100FF, 0xFF00FE, 0xFF0100, 0xFEFF00};
static_assert(DemoColors == 6 * 256);

// The show cannot run without its display and shared objects: say so and stop.
void require(const void* object, const char* what) {
  if (object != nullptr) return;
  std::fprintf(stderr, "%s: cannot start: %s\n", DemoProgram, what);
  std::exit(1);
}

// Stops with the out-of-memory line unless the allocations just made all worked.
void requireMemory(bool allocated) { require(allocated ? &demo : nullptr, "out of memory"); }

// A built-in text always parses, so only running out of memory can fail it.
LIST* parseBuiltIn(const char* text, const char* what) {
  LIST* objects = OBJ2DParse(text);
  if (objects == nullptr) {
    std::fprintf(stderr, "%s: cannot start: out of memory reading %s\n", DemoProgram, what);
    std::exit(1);
  }
  return objects;
}

LFONT* newWriter(LIST* glyphs) {
  LFONT* writer = LFONTNew();
  require(writer, "out of memory");
  writer->glyphs = glyphs;
  return writer;
}

IMG* newImage(int32_t width, int32_t height) {
  IMG* image = IMGNew();
  require(image, "out of memory");
  IMGResize(image, width, height);
  require(image->pixels, "out of memory");
  return image;
}

void initColors() {
  demo.colors = SAMPLENew();
  require(demo.colors, "out of memory");
  SAMPLESetLength(demo.colors, DemoColors);
  requireMemory(demo.colors->length == DemoColors);  // a failed length change keeps the old
  for (int32_t i = 0; i < DemoColors; ++i)
    demo.colors->samples[i] = static_cast<int32_t>(colorRuns[i / 256]);
}

void toggle(uint8_t& flag) { flag = flag ? 0 : 1; }

// Frees an object with its module's Free, which also nulls the pointer.
template <typename T>
void release(T*& object, void (*freeObject)(T**)) {
  if (object != nullptr) freeObject(&object);
}

}  // namespace

void DemoInit() {
  demo.display = SDLDPYNew();
  demo.keyboard = SDLKBDNew();
  demo.audio = SDLSNDNew();  // null means a silent show
  // Both exist unless memory ran out: the display's record opens before its mode.
  require(demo.display, "out of memory");
  require(demo.keyboard, "out of memory");
  SDLDPYSetMode(demo.display, DemoWidth, DemoHeight);
  if (demo.display->width <= 0 || demo.display->height <= 0) require(nullptr, "cannot open the video mode");

  demo.frame = newImage(demo.display->width, demo.display->height);
  demo.work1 = newImage(DemoWidth, DemoHeight);
  demo.work2 = newImage(DemoWidth, DemoHeight);
  for (IMG* image : {demo.frame, demo.work1, demo.work2}) SDLDPYAttachIMG(demo.display, image);
  velk::srand(DemoSeed);

  demo.wave = CURSORXNew();
  demo.raster = RASTERNew();
  require(demo.wave, "out of memory");
  require(demo.raster, "out of memory");
  RASTERResize(demo.raster, demo.frame->width);
  requireMemory(demo.raster->colors != nullptr);

  demo.font = parseBuiltIn(BUILTINFont, "the line font");
  demo.writer = newWriter(demo.font);
  for (int32_t i = 0; i < DemoScrollers; ++i) {
    LSCROLL* scroller = LSCROLLNew();
    require(scroller, "out of memory");
    LSCROLLSetText(scroller, BUILTINScroll, demo.writer, demo.frame);
    scroller->speed = 4;
    scroller->y = 16 * i;
    demo.scrollers[i] = scroller;
  }
  demo.shapes = parseBuiltIn(BUILTINShapes, "the shape library");
  demo.shapeWriter = newWriter(demo.shapes);
  DemoInitMusic();
  FPSSetTargetRate(25);
  initColors();

  demo.fade = 1;
  demo.fadeColor = 0x010101;
}

void DemoFree() {
  release(demo.audio, SDLSNDFree);
  release(demo.keyboard, SDLKBDFree);
  release(demo.display, SDLDPYFree);
  for (IMG** image : {&demo.frame, &demo.work1, &demo.work2}) release(*image, IMGFree);
  release(demo.wave, CURSORXFree);
  release(demo.raster, RASTERFree);
  for (LSCROLL*& scroller : demo.scrollers) release(scroller, LSCROLLFree);
  for (LFONT** writer : {&demo.writer, &demo.shapeWriter}) release(*writer, LFONTFree);
  for (LIST** parsed : {&demo.font, &demo.shapes}) release(*parsed, OBJ2DFreeParsed);
  release(demo.music, MUSICFree);
  release(demo.colors, SAMPLEFree);
  demo = DEMO{};
}

void DemoInitMusic() {
  MUSICSetLock(SDLSNDLock, SDLSNDUnlock);
  demo.music = MUSICNew();
  require(demo.music, "out of memory");
  if (!DemoAddNotes(demo.music)) require(nullptr, "out of memory");
}

// Each note draws its pitch in turn, 0 to 4095; every 256 of pitch halve its volume
// once more.
bool DemoAddNotes(MUSIC* music) {
  for (int32_t i = 0; i < DemoNotes; ++i) {
    SAMPLE* note = SAMPLENew();
    if (note == nullptr) return false;
    SAMPLESetLength(note, 44100);
    requireMemory(note->length == 44100);
    const int32_t frequency = velk::rand() & 0xFFF;
    SOUNDSine(note, frequency);
    SAMPLEShiftRight(note, frequency >> 8);
    MUSICAdd(music, note);
  }
  return true;
}

// Applies the command of a key; a quit key fades out and ends the process. The keys
// of each command come from the key table.
void DemoKeyCommand(uint8_t key) {
  static_assert(KeyCommandCount == 11, "every command of the key table needs its action here");
  switch (KeyCommandOf(key)) {
    case KeyCommand::Quit:
      DemoFadeOut();
      std::exit(0);
    case KeyCommand::Next: demo.next = 1; break;
    case KeyCommand::Rate25: FPSSetTargetRate(25); break;
    case KeyCommand::Rate50: FPSSetTargetRate(50); break;
    case KeyCommand::Readout: toggle(demo.readout); break;
    case KeyCommand::Blur: toggle(demo.blur); break;
    case KeyCommand::Glow: toggle(demo.glow); break;
    case KeyCommand::Trails: toggle(demo.fade); break;
    case KeyCommand::Spokes: toggle(demo.radials); break;
    case KeyCommand::Faster: if (demo.scrollers[0]) ++demo.scrollers[0]->speed; break;
    case KeyCommand::Slower: if (demo.scrollers[0]) --demo.scrollers[0]->speed; break;
    case KeyCommand::None: break;
  }
}

// Fades the frame image to black in 32 shown steps; black after the second.
void DemoFadeOut() {
  for (int step = 0; step < 32; ++step) {
    IMGFade(demo.frame, 0x808080);
    SDLDPYShowIMG(demo.display, demo.frame);
  }
}
