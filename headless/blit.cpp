// Blits of the headless back end: clipping to both surfaces, whole-row copies
// between equal formats, conversion between others, and per-pixel alpha blending.

#include <cstring>

#include "headless/state.h"

namespace headless {
namespace {

// Blends one row of a source with per-pixel alpha over a destination of the same
// colour masks, as a blit with SDL_SRCALPHA does.
void blendRow(const uint32_t* from, const SDL_PixelFormat* source, uint32_t* to,
              const SDL_PixelFormat* target, int width) {
  const uint32_t colour = target->Rmask | target->Gmask | target->Bmask;
  for (int x = 0; x < width; ++x) {
    const uint32_t p = from[x];
    const int32_t alpha = static_cast<int32_t>((p & source->Amask) >> source->Ashift);
    if (alpha == 0) continue;
    if (alpha == 255) {
      to[x] = (to[x] & ~colour) | (p & colour);
      continue;
    }
    uint32_t result = to[x] & ~colour;
    for (const uint32_t mask : {target->Rmask, target->Gmask, target->Bmask}) {
      const int shift = maskShift(mask);
      const int32_t s = static_cast<int32_t>((p & mask) >> shift);
      const int32_t d = static_cast<int32_t>((to[x] & mask) >> shift);
      const int32_t mixed = (((s - d) * alpha + 255) >> 8) + d;
      result |= (static_cast<uint32_t>(mixed) << shift) & mask;
    }
    to[x] = result;
  }
}

// Copies a w x h block between two surfaces, by whole rows when the formats match.
void copyBlock(SDL_Surface* src, int sx, int sy, SDL_Surface* dst, int dx, int dy, int w,
               int h) {
  const SDL_PixelFormat* from = src->format;
  const SDL_PixelFormat* to = dst->format;
  const bool blend = from->Amask != 0 && (src->flags & SDL_SRCALPHA) != 0;
  const bool same = from->Rmask == to->Rmask && from->Gmask == to->Gmask &&
                    from->Bmask == to->Bmask && from->Amask == to->Amask;
  if (!blend && same && src->pitch == w * 4 && dst->pitch == w * 4) {
    std::memmove(rowOf(dst, dy) + dx, rowOf(src, sy) + sx, size_t(w) * 4 * size_t(h));  // rows end to end
    return;
  }
  for (int y = 0; y < h; ++y) {
    const uint32_t* in = rowOf(src, sy + y) + sx;
    uint32_t* out = rowOf(dst, dy + y) + dx;
    if (blend && from->Rmask == to->Rmask && from->Gmask == to->Gmask &&
        from->Bmask == to->Bmask) {
      blendRow(in, from, out, to, w);
    } else if (same) {
      std::memmove(out, in, size_t(w) * 4);
    } else {
      convertRow(in, from, out, to, w);
    }
  }
}

// Clips one axis of a blit so that [to, to + length) lies within [toMin, toLimit);
// the start on the other surface moves along with a clipped start.
void clipAxis(int& from, int& to, int& length, int toMin, int toLimit) {
  if (to < toMin) {
    length -= toMin - to;
    from += toMin - to;
    to = toMin;
  }
  if (to + length > toLimit) length = toLimit - to;
}

}  // namespace
}  // namespace headless

// Copies src (or its srcrect part) to dst at dstrect's corner (0, 0 when null),
// clipped to both surfaces; dstrect receives the part actually drawn.
int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  using namespace headless;
  if (src == nullptr || dst == nullptr) return failStatus("blit of a null surface");
  if (src->locked || dst->locked) return failStatus("surfaces must not be locked during blit");
  SDL_Rect whole{0, 0, 0, 0};
  if (dstrect == nullptr) dstrect = &whole;
  int sx = 0, sy = 0, w = src->w, h = src->h;
  int dx = dstrect->x, dy = dstrect->y;
  if (srcrect != nullptr) {
    sx = srcrect->x, sy = srcrect->y, w = srcrect->w, h = srcrect->h;
    clipAxis(dx, sx, w, 0, src->w);
    clipAxis(dy, sy, h, 0, src->h);
  }
  const SDL_Rect& clip = dst->clip_rect;
  clipAxis(sx, dx, w, clip.x, clip.x + clip.w);
  clipAxis(sy, dy, h, clip.y, clip.y + clip.h);
  dstrect->x = static_cast<Sint16>(dx), dstrect->y = static_cast<Sint16>(dy);
  if (w <= 0 || h <= 0) {
    dstrect->w = dstrect->h = 0;
    return 0;
  }
  dstrect->w = static_cast<Uint16>(w), dstrect->h = static_cast<Uint16>(h);
  if (src->pixels != nullptr && dst->pixels != nullptr) copyBlock(src, sx, sy, dst, dx, dy, w, h);
  return 0;
}
