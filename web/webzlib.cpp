// zlib's inflate calls in the browser build, over WEBINFLATE, for the one way the
// show inflates: a whole gzip stream (window bits 16 + 15) with Z_FINISH, all its
// input and room for all its output given at once. Any other use is refused with
// Z_STREAM_ERROR rather than half served.

#include <zlib.h>

#include "web/webinflate.h"

namespace {

constexpr int gzipWindow = 16 + MAX_WBITS;

}  // namespace

extern "C" int inflateInit2_(z_streamp stream, int windowBits, const char* version, int size) {
  if (stream == nullptr || version == nullptr || version[0] != ZLIB_VERSION[0] ||
      size != static_cast<int>(sizeof(z_stream)))
    return Z_VERSION_ERROR;
  if (windowBits != gzipWindow) return Z_STREAM_ERROR;
  stream->total_in = 0;
  stream->total_out = 0;
  stream->msg = nullptr;
  stream->state = nullptr;
  return Z_OK;
}

extern "C" int inflate(z_streamp stream, int flush) {
  if (stream == nullptr || flush != Z_FINISH || stream->total_in != 0) return Z_STREAM_ERROR;
  size_t made = 0;
  const WEBInflateResult result =
      WEBInflateGzip(stream->next_in, stream->avail_in, stream->next_out, stream->avail_out, made);
  if (result == WEBInflateResult::BadData) {
    stream->msg = const_cast<char*>("invalid gzip data");
    return Z_DATA_ERROR;
  }
  if (result == WEBInflateResult::NoRoom) {
    stream->msg = const_cast<char*>("no room for the whole output");
    return Z_BUF_ERROR;
  }
  stream->total_in = stream->avail_in;
  stream->next_in += stream->avail_in;
  stream->avail_in = 0;
  stream->total_out = made;
  stream->next_out += made;
  stream->avail_out -= static_cast<uInt>(made);
  return Z_STREAM_END;
}

extern "C" int inflateEnd(z_streamp stream) {
  return stream == nullptr ? Z_STREAM_ERROR : Z_OK;
}
