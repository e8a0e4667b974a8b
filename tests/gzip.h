// A gzip stream of a text made by zlib, as the build stores the built-in texts, for
// the suites that check what restores them.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fixtures {

inline std::vector<unsigned char> gzip(const std::string& text, int level = 9, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, strategy), Z_OK);
  std::vector<unsigned char> packed(deflateBound(&stream, text.size()) + 64);
  stream.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

}  // namespace fixtures
