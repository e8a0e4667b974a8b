// WEBINFLATE: inflates one whole gzip stream in one call. The browser build has no
// zlib; web/webzlib.cpp offers this through zlib's inflate calls.
#pragma once

#include <cstddef>

enum class WEBInflateResult {
  Done,     // the whole stream, its length and CRC-32 checked, is in the output
  BadData,  // not a gzip stream, damaged, or cut short
  NoRoom,   // the output ended before the stream did
};

// Inflates the gzip stream in[0..inSize) into out[0..outSize); made gets the bytes
// written.
WEBInflateResult WEBInflateGzip(const unsigned char* in, size_t inSize, unsigned char* out,
                                size_t outSize, size_t& made);
