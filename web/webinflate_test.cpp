// The browser build's own inflate (web/webinflate.cpp), checked natively against
// zlib: every kind of block zlib writes comes back byte for byte, a short output is
// told apart, and damaged or cut streams are refused, never inflated to a wrong text.

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gzip.h"
#include "web/webinflate.h"

namespace {

using fixtures::gzip;

// A text with long repeats and rare odd bytes, as the built-in texts have.
std::string sampleText(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, ' ');
  for (char& c : text) c = random() % 9 == 0 ? static_cast<char>(random()) : "segment {}0,1\n"[random() % 14];
  return text;
}

// The stream inflated into exactly size bytes of room; "!" and the result when it fails.
std::string inflated(const std::vector<unsigned char>& packed, size_t size) {
  std::vector<unsigned char> out(size + 1, 'x');
  size_t made = 0;
  const WEBInflateResult result = WEBInflateGzip(packed.data(), packed.size(), out.data(), size, made);
  EXPECT_EQ(out[size], 'x');  // nothing written past the room given
  if (result != WEBInflateResult::Done) return std::string("!").append(std::to_string(static_cast<int>(result)));
  return std::string(reinterpret_cast<char*>(out.data()), made);
}

struct Kind {
  const char* name;
  int level;
  int strategy;
};

// Stored blocks (level 0), fixed codes, dynamic codes, Huffman-only and run-length.
constexpr Kind kinds[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 9, Z_FIXED},
                          {"dynamic", 9, Z_DEFAULT_STRATEGY}, {"fast", 1, Z_DEFAULT_STRATEGY},
                          {"huffman", 6, Z_HUFFMAN_ONLY}, {"rle", 6, Z_RLE}};

TEST(WebInflate, RestoresEveryKindOfBlock) {
  for (const Kind& kind : kinds) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{70000}, size_t{200000}}) {
      const std::string text = sampleText(size, static_cast<unsigned>(size) + kind.level);
      EXPECT_EQ(inflated(gzip(text, kind.level, kind.strategy), size), text) << kind.name << " " << size;
    }
  }
}

TEST(WebInflate, ReadsTheOptionalHeaderFields) {
  const std::string text = sampleText(5000, 3);
  std::vector<unsigned char> packed = gzip(text, 9, Z_DEFAULT_STRATEGY);
  // FEXTRA with four bytes, FNAME and FCOMMENT inserted after the ten-byte header.
  const std::vector<unsigned char> fields = {4, 0, 'a', 'b', 'c', 'd', 'n', 'a', 'm', 'e', 0, 'c', 0};
  packed[3] |= 4 | 8 | 16;
  packed.insert(packed.begin() + 10, fields.begin(), fields.end());
  EXPECT_EQ(inflated(packed, text.size()), text);
}

TEST(WebInflate, TellsAShortOutputApart) {
  const std::string text = sampleText(3000, 5);
  for (const Kind& kind : kinds) {
    EXPECT_EQ(inflated(gzip(text, kind.level, kind.strategy), text.size() - 1), "!2") << kind.name;
  }
}

TEST(WebInflate, RefusesDamagedStreams) {
  const std::string text = sampleText(4000, 7);
  const std::vector<unsigned char> good = gzip(text, 9, Z_DEFAULT_STRATEGY);
  std::vector<std::vector<unsigned char>> bad;
  bad.emplace_back(good.begin(), good.begin() + good.size() / 2);  // cut short
  bad.emplace_back(good.begin(), good.end() - 4);                  // no length
  bad.emplace_back(good.begin(), good.begin() + 17);               // shorter than a header
  std::vector<unsigned char> wrongSize = good;
  wrongSize[wrongSize.size() - 4] ^= 1;  // the stored length
  bad.push_back(wrongSize);
  std::vector<unsigned char> wrongCrc = good;
  wrongCrc[wrongCrc.size() - 8] ^= 0x80;  // the CRC-32
  bad.push_back(wrongCrc);
  std::vector<unsigned char> notGzip = good;
  notGzip[1] = 0;
  bad.push_back(notGzip);
  // A flipped bit in the compressed data, short of its last bytes (whose padding bits
  // may change nothing): the text comes out different or not at all.
  std::mt19937 random(11);
  const size_t data = good.size() - 18;
  for (int i = 0; i < 200; ++i) {
    std::vector<unsigned char> flipped = good;
    flipped[10 + random() % (data * 9 / 10)] ^= static_cast<unsigned char>(1u << (random() % 8));
    bad.push_back(flipped);
  }
  // Refused as bad data, or as longer than the room it had: anything but a text.
  for (const std::vector<unsigned char>& packed : bad) {
    const std::string result = inflated(packed, text.size());
    EXPECT_TRUE(result == "!1" || result == "!2") << result.size() << " bytes";
  }
}

}  // namespace
