// BUILTIN: restores the compressed built-in texts with zlib and cuts the word
// list into lines. The generated file of each text calls it from a static
// initialiser, into a buffer of the text's exact size, so the texts are whole
// before any code reads them.

#include "show/builtin.h"

#include <cstdio>
#include <cstdlib>

#include <zlib.h>

namespace {

// Ends the process: a built-in text is not as the build stored it.
[[noreturn]] void broken(const char* name) {
  std::fprintf(stderr, "velk7130: cannot restore the built-in text %s\n", name);
  std::exit(1);
}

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
  if (!inflateText(packed, packedSize, text, size)) broken(name);
  text[size] = '\0';
  return text;
}

int32_t BUILTINSplitLines(const char* text, const char** lines, int32_t count, const char* name) {
  // The text is the generated file's own buffer, restored just before.
  char* at = const_cast<char*>(text);
  int32_t found = 0;
  while (*at != '\0') {
    char* end = at;
    while (*end != '\0' && *end != '\n') ++end;
    const bool last = *end == '\0';
    *end = '\0';
    if (end > at && end[-1] == '\r') end[-1] = '\0';
    if (*at != '\0') {
      if (found == count) broken(name);
      lines[found++] = at;
    }
    if (last) break;
    at = end + 1;
  }
  if (found != count) broken(name);
  return count;
}
