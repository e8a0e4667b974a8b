// Fuzz target of the shape text parser. Every input is parsed from an exact-size
// heap copy, and every object the parse returns is drawn, cloned, transformed and
// collided with its neighbour, so that the address checker sees the objects the
// parser builds as well as the parser itself; everything is freed for the leak check.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/img.h"
#include "foundation/list.h"
#include "vector/obj2d.h"
#include "vector/shapetext.h"
#include "vector/vec2d.h"

namespace {

// An image wider than high, so that a swapped axis writes outside it.
constexpr int32_t imageWidth = 40;
constexpr int32_t imageHeight = 24;

// A byte of the input chosen by index, 0 for an empty input.
uint8_t byteAt(const uint8_t* data, size_t size, size_t index) {
  return size == 0 ? 0 : data[index % size];
}

// Sets scale, angle and position of the clone from input bytes picked by its index:
// signed scale factors, an angle over more than a turn either way, and positions that
// put the shape inside, around and far beyond the image.
void placeClone(OBJ2D* clone, const uint8_t* data, size_t size, size_t index) {
  const size_t at = index * 7;
  clone->scale->x = static_cast<int8_t>(byteAt(data, size, at));
  clone->scale->y = static_cast<int8_t>(byteAt(data, size, at + 1));
  clone->angle = static_cast<int16_t>(byteAt(data, size, at + 2) | byteAt(data, size, at + 3) << 8);
  clone->position->x = static_cast<int16_t>(byteAt(data, size, at + 4) << 8 | byteAt(data, size, at + 5));
  clone->position->y = static_cast<int8_t>(byteAt(data, size, at + 6));
}

// Draws the parsed object both ways, then returns a placed and transformed clone of
// it (null when cloning fails), itself drawn both ways.
OBJ2D* exercise(const OBJ2D* object, IMG* image, const uint8_t* data, size_t size, size_t index) {
  OBJ2DDraw(object, image);
  OBJ2DDrawTransformed(object, image);
  OBJ2D* clone = OBJ2DClone(object);
  if (clone == nullptr) return nullptr;
  placeClone(clone, data, size, index);
  OBJ2DDrawTransformed(clone, image);
  OBJ2DTransform(clone);
  OBJ2DDraw(clone, image);
  OBJ2DSetColor(clone, static_cast<uint32_t>(index) * 0x010203u);
  return clone;
}

// Contact tests in both orders and of the clone with itself; objects without
// points are skipped by the operations themselves.
void collide(const OBJ2D* previous, const OBJ2D* clone) {
  OBJ2DCollide(clone, clone);
  if (previous == nullptr) return;
  OBJ2DCollide(previous, clone);
  OBJ2DCollide(clone, previous);
  OBJ2DNear(previous, clone);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly size + 1 bytes, so that a read one byte past the NUL is caught.
  auto* text = static_cast<char*>(std::malloc(size + 1));
  if (text == nullptr) return 0;
  if (size > 0) std::memcpy(text, data, size);
  text[size] = '\0';
  LIST* objects = OBJ2DParse(text);
  // The objects must not point into the text: free it before they are used.
  std::free(text);
  if (objects == nullptr) return 0;

  IMG* image = IMGNew();
  if (image != nullptr) IMGResize(image, imageWidth, imageHeight);
  OBJ2D* previous = nullptr;
  for (int32_t i = 0; image != nullptr && image->pixels != nullptr && i < objects->count; ++i) {
    const auto* object = static_cast<const OBJ2D*>(LISTGet(objects, i));
    if (object == nullptr) continue;
    OBJ2D* clone = exercise(object, image, data, size, static_cast<size_t>(i));
    if (clone == nullptr) continue;
    collide(previous, clone);
    if (previous != nullptr) OBJ2DFree(&previous);
    previous = clone;
  }
  if (previous != nullptr) OBJ2DFree(&previous);
  if (image != nullptr) IMGFree(&image);
  OBJ2DFreeParsed(&objects);
  return 0;
}
