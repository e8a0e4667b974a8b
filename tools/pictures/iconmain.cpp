// velk7130-icon SIZE OUT.png | velk7130-icon svg OUT.svg: writes the program icon.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "icon.h"
#include "pngwrite.h"

namespace {

bool writeText(const char* path, const std::string& text) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The close comes first in the test so that the file is closed even after a short write;
  // buffered bytes may fail only here, and either failure removes the partial file.
  if (std::fclose(file) != 0 || !written) {
    std::remove(path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool svg = argc == 3 && std::strcmp(argv[1], "svg") == 0;
  // A wrong argument count or a word without leading digits gives 0, which is no valid size and so
  // ends in the usage text; past that check argv[2] exists.
  const int size = argc == 3 && !svg ? std::atoi(argv[1]) : 0;
  if (!svg && !ICONSizeValid(size)) {
    std::fprintf(stderr, "usage: velk7130-icon SIZE OUT.png (SIZE 16, 48, or a multiple of 32 "
                         "from 32 to 1024) | velk7130-icon svg OUT.svg\n");
    return 2;
  }
  bool written = false;
  if (svg) {
    const std::string text = ICONSvg();
    written = !text.empty() && writeText(argv[2], text);
  } else {
    const std::vector<uint32_t> pixels = ICONRender(size);
    // An empty rendering stops here, before the output path is touched.
    written = !pixels.empty() && PNGWrite(argv[2], pixels.data(), size, size, 1);
  }
  if (!written) std::fprintf(stderr, "velk7130-icon: cannot write %s\n", argv[2]);
  return written ? 0 : 1;
}
