// Pixel formats of the headless back end: every surface is 32-bit, its channels
// described by masks; rows convert between formats channel by channel.

#include "headless/state.h"

namespace headless {
namespace {

// Bits a channel of 8 bits loses in the mask.
uint8_t maskLoss(uint32_t mask) {
  const int bits = __builtin_popcount(mask);
  // A 5-bit mask loses 3 bits; an empty one loses 8, which shifts any 8-bit value down to 0.
  return static_cast<uint8_t>(bits >= 8 ? 0 : 8 - bits);
}

void setChannel(uint32_t mask, Uint32& formatMask, Uint8& shift, Uint8& loss) {
  formatMask = mask;
  shift = maskShift(mask);
  loss = maskLoss(mask);
}

}  // namespace

uint8_t maskShift(uint32_t mask) {
  // Counting trailing zeros is undefined for 0, so the empty mask is answered first; 0x0000FF00
  // gives 8.
  return mask == 0 ? 0 : static_cast<uint8_t>(__builtin_ctz(mask));
}

// Palette and colour key are left untouched, so the caller passes zeroed memory, as makeSurface
// does.
void fillFormat(SDL_PixelFormat* format, const uint32_t masks[4]) {
  format->BitsPerPixel = supportedDepth;
  format->BytesPerPixel = supportedDepth / 8;
  setChannel(masks[0], format->Rmask, format->Rshift, format->Rloss);
  setChannel(masks[1], format->Gmask, format->Gshift, format->Gloss);
  setChannel(masks[2], format->Bmask, format->Bshift, format->Bloss);
  setChannel(masks[3], format->Amask, format->Ashift, format->Aloss);
  format->alpha = SDL_ALPHA_OPAQUE;
}

uint32_t* rowOf(const SDL_Surface* surface, int y) {
  // The pitch counts bytes, so the step is taken on a byte pointer; widening y first keeps the
  // product from overflowing int.
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * surface->pitch);
}

void convertRow(const uint32_t* from, const SDL_PixelFormat* source, uint32_t* to,
                const SDL_PixelFormat* target, int width) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = from[x];
    // Channels meet on an 8-bit scale with lost low bits as zeros: a full 5-bit red of 31 becomes
    // 248, not 255.
    const uint32_t r = ((p & source->Rmask) >> source->Rshift) << source->Rloss;
    const uint32_t g = ((p & source->Gmask) >> source->Gshift) << source->Gloss;
    const uint32_t b = ((p & source->Bmask) >> source->Bshift) << source->Bloss;
    const uint32_t a = source->Amask != 0
                           ? ((p & source->Amask) >> source->Ashift) << source->Aloss
                           : 255u;
    // Dropping the target's lost bits reverses that scaling: 248 with a loss of 3 gives 31.
    to[x] = ((r >> target->Rloss) << target->Rshift) | ((g >> target->Gloss) << target->Gshift) |
            ((b >> target->Bloss) << target->Bshift) |
            (((a >> target->Aloss) << target->Ashift) & target->Amask);
  }
}

}  // namespace headless
