// BUILTIN: restores the compressed built-in texts with zlib. The generated file
// of each text calls it from a static initialiser, into a buffer of the text's
// exact size, so the texts are whole before any code reads them.

#include "show/builtin.h"

#include <cstdio>
#include <cstdlib>

#include <zlib.h>

namespace {

// Inflates the gzip stream into text; true when it filled exactly size bytes.
bool inflateText(const unsigned char* packed, size_t packedSize, char* text, size_t size) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  stream.next_in = const_cast<unsigned char*>(packed);
  stream.avail_in = static_cast<uInt>(packedSize);
  stream.next_out = reinterpret_cast<unsigned char*>(text);
  stream.avail_out = static_cast<uInt>(size);
  const int status = inflate(&stream, Z_FINISH);
  const bool whole = status == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  return whole;
}

}  // namespace

const char* BUILTINRestore(const unsigned char* packed, size_t packedSize, char* text, size_t size,
                           const char* name) {
  if (!inflateText(packed, packedSize, text, size)) BUILTINBroken(name);
  text[size] = '\0';
  return text;
}
