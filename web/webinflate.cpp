// WEBINFLATE: a small inflate (gzip wrapper; stored, fixed and dynamic Huffman
// blocks) that checks the stored length and CRC-32 too. Every read and write is
// bounds-checked, so damaged data gives BadData, never a read or write outside.

#include "web/webinflate.h"

#include <cstdint>

namespace {

constexpr int maxBits = 15;  // the longest Huffman code
constexpr int lengthCodes = 286;
constexpr int distanceCodes = 30;

// Length and distance bases and extra bits of symbols 257..285 and 0..29.
constexpr uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t distanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                       33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the lengths of the code-length code.
constexpr uint8_t codeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Stream {
  const unsigned char* in;
  size_t inSize;
  size_t inPos;
  uint32_t bitBuffer;
  int bitCount;
  bool overrun;  // the input ended inside a block
  bool full;     // the output had no room for the next byte
  unsigned char* out;
  size_t outSize;
  size_t outPos;
};

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
  uint16_t count[maxBits + 1];
  uint16_t symbol[lengthCodes + 2];
};

// Marks the output full and stops the block.
bool noRoom(Stream& s) {
  s.full = true;
  return false;
}

// The next n bits, least significant first; 0 and the overrun flag past the input.
uint32_t bits(Stream& s, int n) {
  while (s.bitCount < n) {
    if (s.inPos >= s.inSize) {
      s.overrun = true;
      return 0;
    }
    s.bitBuffer |= static_cast<uint32_t>(s.in[s.inPos++]) << s.bitCount;
    s.bitCount += 8;
  }
  const uint32_t value = s.bitBuffer & ((1u << n) - 1);
  s.bitBuffer >>= n;
  s.bitCount -= n;
  return value;
}

// Builds the code of n symbols from their code lengths; false when the lengths
// describe more codes than fit (an incomplete code only fails when a missing code
// turns up in the data).
bool build(Huffman& h, const uint8_t* lengths, int n) {
  for (uint16_t& c : h.count) c = 0;
  for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
  int left = 1;
  for (int length = 1; length <= maxBits; ++length) {
    left = 2 * left - h.count[length];
    if (left < 0) return false;
  }
  uint16_t offset[maxBits + 2] = {};
  for (int length = 1; length <= maxBits; ++length) offset[length + 1] = offset[length] + h.count[length];
  for (int i = 0; i < n; ++i) {
    if (lengths[i] != 0) h.symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
  }
  return true;
}

// The next symbol of the code, or -1 for a code the table does not have.
int decode(Stream& s, const Huffman& h) {
  int code = 0;
  int first = 0;
  int index = 0;
  for (int length = 1; length <= maxBits; ++length) {
    code |= static_cast<int>(bits(s, 1));
    const int count = h.count[length];
    if (code - first < count) return h.symbol[index + code - first];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

// Decodes one Huffman-coded block into the output; false on bad data.
bool codes(Stream& s, const Huffman& lengthCode, const Huffman& distanceCode) {
  for (;;) {
    const int symbol = decode(s, lengthCode);
    if (symbol < 0 || s.overrun) return false;
    if (symbol < 256) {
      if (s.outPos >= s.outSize) return noRoom(s);
      s.out[s.outPos++] = static_cast<unsigned char>(symbol);
      continue;
    }
    if (symbol == 256) return true;
    const int lengthIndex = symbol - 257;
    if (lengthIndex >= 29) return false;
    const size_t length = lengthBase[lengthIndex] + bits(s, lengthExtra[lengthIndex]);
    const int distanceIndex = decode(s, distanceCode);
    if (distanceIndex < 0 || distanceIndex >= distanceCodes) return false;
    const size_t distance = distanceBase[distanceIndex] + bits(s, distanceExtra[distanceIndex]);
    if (s.overrun || distance > s.outPos) return false;
    if (length > s.outSize - s.outPos) return noRoom(s);
    for (size_t i = 0; i < length; ++i, ++s.outPos) s.out[s.outPos] = s.out[s.outPos - distance];
  }
}

bool storedBlock(Stream& s) {
  s.bitBuffer = 0;  // a stored block starts at the next byte
  s.bitCount = 0;
  if (s.inSize - s.inPos < 4) return false;
  const size_t length = s.in[s.inPos] | (s.in[s.inPos + 1] << 8);
  const size_t complement = s.in[s.inPos + 2] | (s.in[s.inPos + 3] << 8);
  s.inPos += 4;
  if (length != (~complement & 0xFFFFu)) return false;
  if (length > s.inSize - s.inPos) return false;
  if (length > s.outSize - s.outPos) return noRoom(s);
  for (size_t i = 0; i < length; ++i) s.out[s.outPos++] = s.in[s.inPos++];
  return true;
}

bool fixedBlock(Stream& s) {
  uint8_t lengths[288];
  for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  Huffman lengthCode;
  Huffman distanceCode;
  build(lengthCode, lengths, 288);
  for (int i = 0; i < distanceCodes; ++i) lengths[i] = 5;
  build(distanceCode, lengths, distanceCodes);
  return codes(s, lengthCode, distanceCode);
}

bool dynamicBlock(Stream& s) {
  const int lengthCount = static_cast<int>(bits(s, 5)) + 257;
  const int distanceCount = static_cast<int>(bits(s, 5)) + 1;
  const int codeLengthCount = static_cast<int>(bits(s, 4)) + 4;
  if (lengthCount > lengthCodes || distanceCount > distanceCodes) return false;
  uint8_t lengths[lengthCodes + distanceCodes] = {};
  for (int i = 0; i < codeLengthCount; ++i) lengths[codeLengthOrder[i]] = static_cast<uint8_t>(bits(s, 3));
  Huffman codeLengthCode;
  if (!build(codeLengthCode, lengths, 19)) return false;
  for (int i = 0; i < lengthCount + distanceCount;) {
    const int symbol = decode(s, codeLengthCode);
    if (symbol < 0 || s.overrun) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t repeated = 0;
    int times = 0;
    if (symbol == 16) {
      if (i == 0) return false;
      repeated = lengths[i - 1];
      times = 3 + static_cast<int>(bits(s, 2));
    } else {
      times = symbol == 17 ? 3 + static_cast<int>(bits(s, 3)) : 11 + static_cast<int>(bits(s, 7));
    }
    if (i + times > lengthCount + distanceCount) return false;
    while (times-- > 0) lengths[i++] = repeated;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  Huffman lengthCode;
  Huffman distanceCode;
  if (!build(lengthCode, lengths, lengthCount)) return false;
  if (!build(distanceCode, lengths + lengthCount, distanceCount)) return false;
  return codes(s, lengthCode, distanceCode);
}

// Inflates the deflate data from s.inPos on; false on bad data.
bool inflateBlocks(Stream& s) {
  for (;;) {
    const uint32_t last = bits(s, 1);
    const uint32_t type = bits(s, 2);
    bool ok = false;
    if (type == 0) ok = storedBlock(s);
    else if (type == 1) ok = fixedBlock(s);
    else if (type == 2) ok = dynamicBlock(s);
    if (!ok || s.overrun || s.full) return false;
    if (last) return true;
  }
}

uint32_t crc32(const unsigned char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t little32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Skips a zero-terminated header field; false when it runs past the data.
bool skipString(const unsigned char* packed, size_t packedSize, size_t& pos) {
  while (pos < packedSize && packed[pos] != 0) ++pos;
  return ++pos <= packedSize;
}

}  // namespace

WEBInflateResult WEBInflateGzip(const unsigned char* in, size_t inSize, unsigned char* out,
                                size_t outSize, size_t& made) {
  made = 0;
  if (inSize < 18 || in[0] != 0x1F || in[1] != 0x8B || in[2] != 8) return WEBInflateResult::BadData;
  const unsigned flags = in[3];
  size_t pos = 10;
  if (flags & 4) {  // extra field
    if (inSize - pos < 2) return WEBInflateResult::BadData;
    pos += 2 + (in[pos] | (in[pos + 1] << 8));
  }
  if ((flags & 8) && !skipString(in, inSize, pos)) return WEBInflateResult::BadData;   // file name
  if ((flags & 16) && !skipString(in, inSize, pos)) return WEBInflateResult::BadData;  // comment
  if (flags & 2) pos += 2;                                                              // header CRC
  if (pos > inSize - 8) return WEBInflateResult::BadData;
  Stream s{in, inSize - 8, pos, 0, 0, false, false, out, outSize, 0};
  const bool inflated = inflateBlocks(s);
  made = s.outPos;
  if (s.full) return WEBInflateResult::NoRoom;
  const unsigned char* trailer = in + inSize - 8;
  if (!inflated || s.inPos != inSize - 8 || little32(trailer) != crc32(out, made) ||
      little32(trailer + 4) != static_cast<uint32_t>(made))
    return WEBInflateResult::BadData;
  return WEBInflateResult::Done;
}
