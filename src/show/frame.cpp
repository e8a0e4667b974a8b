// The frame tail shared by every scene, in its fixed order: pacing and readout,
// title letters, post effects and showing, music feed, key poll.

#include "show/frame.h"

#include "audio/music.h"
#include "foundation/random.h"
#include "foundation/sine.h"
#include "imaging/img.h"
#include "imaging/imgfx.h"
#include "platform/fps.h"
#include "platform/sdldpy.h"
#include "platform/sdlkbd.h"
#include "platform/sdlsnd.h"
#include "show/demo.h"
#include "vector/lfont.h"
#include "vector/vec2d.h"

namespace {

// Puts the writer upright at scale 1 and at the given pen position.
void writerAt(int32_t x, int32_t y) {
  LFONT* writer = demo.writer;
  writer->scale->x = 1;
  writer->scale->y = 1;
  writer->angle = 0;
  writer->position->x = x;
  writer->position->y = y;
}

void putChar(char c) {
  demo.writer->character = static_cast<unsigned char>(c);
  LFONTPutChar(demo.writer);
}

}  // namespace

// Paces the frame; with the readout on, draws the frame rate and the frame counter.
void DemoFrameRate() {
  FPSTick();
  FPSWait();
  if (!demo.readout) return;
  writerAt(0, 0);
  demo.writer->target = demo.frame;
  LFONTPutHex8(demo.writer, static_cast<uint32_t>(FPSFigure()));
  writerAt(0, 16);
  LFONTPutHex32(demo.writer, static_cast<uint32_t>(FPSFrameCount()));
}

// "VELK" at the bottom right, bouncing 0 to 31 pixels once every 512/17 frames.
void DemoTitle() {
  // The frame counter only grows; 2^32 is a multiple of 512, so the wrapping
  // product keeps the remainder exact.
  const uint32_t index = (static_cast<uint32_t>(FPSFrameCount()) * 17u) % 512u;
  const int32_t y = DemoHeight - 16 - (SINETable[index] >> 10);
  const char letters[] = "VELK";
  for (int i = 0; i < 4; ++i) {
    writerAt(DemoWidth - 64 + 16 * i, y);
    putChar(letters[i]);
  }
}

// In one frame of 128 on average, "VELK" at a random place on the bottom row.
void DemoTitleFlash() {
  if ((velk::rand() & 0x7F) != 0) return;
  writerAt(velk::rand() % (DemoWidth - 32), DemoHeight - 16);
  for (char c : {'V', 'E', 'L', 'K'}) putChar(c);
}

// Glow and blur into the screen where the display lets a frame be drawn there, else
// into the work images; show, then fade or clear the frame image. Only the effects
// that are on run, each straight from the frame; a work image is written in full
// whenever it is shown, so without effects neither is touched. With both on, one
// pass makes the shown image and fades the frame as it reads it: the frame is not
// what is shown, so fading it before the showing is unseen.
void DemoPresent() {
  SDLDPY* display = demo.display;
  IMG* shown = demo.frame;
  if (demo.glow || demo.blur) shown = SDLDPYTarget(display, demo.blur ? demo.work2 : demo.work1);
  if (demo.glow && demo.blur) {
    IMGFXGlowBlurFade(demo.frame, shown, 3, demo.fade ? demo.fadeColor : 0x00FFFFFFu);
    SDLDPYShowIMG(display, shown);
    return;
  }
  if (demo.glow) IMGFXGlow(demo.frame, shown, 3);
  else if (demo.blur) IMGFXBlur(demo.frame, shown);
  SDLDPYShowIMG(display, shown);
  if (demo.fade) IMGFade(demo.frame, demo.fadeColor);
  else IMGClear(demo.frame);
}

// Steps the music; keeps up to four references to its loop in the audio queue.
void DemoFeedMusic() {
  MUSICStep(demo.music);
  if (demo.audio != nullptr && SDLSNDQueueCount(demo.audio) < 4)
    SDLSNDPlaySAMPLE(demo.audio, demo.music->mix);
}

// Acts on every key pressed since the last poll, in order. Space ends the scene
// after this frame, so a second Space waits in the key code for the next scene's
// first frame, and the keys after it with it: each Space skips one scene.
void DemoKeyPoll() {
  SDLKBD* keyboard = demo.keyboard;
  if (keyboard == nullptr) return;
  SDLKBDGetKey(keyboard);
  while (keyboard->buffer[0] != 0 && !(demo.next && keyboard->buffer[0] == ' ')) {
    DemoKeyCommand(keyboard->buffer[0]);
    keyboard->buffer[0] = 0;
    SDLKBDNextKey(keyboard);
  }
}

// The whole tail; true when Space asked to leave the scene after this frame.
bool DemoFrameTail(bool flashTitle) {
  DemoFrameRate();
  if (flashTitle) DemoTitleFlash();
  else DemoTitle();
  DemoPresent();
  DemoFeedMusic();
  DemoKeyPoll();
  if (!demo.next) return false;
  demo.next = 0;
  return true;
}
