// The program icon: every pixel size puts the title letters in their own quarters and
// colours, and the scalable form has exactly the strokes of the 256-pixel icon.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "icon.h"

namespace {

// The letters' colours, V E over L K.
constexpr uint32_t letterColors[4] = {0xFF4000, 0xFFFF00, 0x00FFC0, 0xFF00C0};

int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFFu); }
int brightest(uint32_t pixel) {
  return std::max({channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)});
}

// Index of the letter colour closest in hue to the pixel (channels over the brightest).
int nearestLetter(uint32_t pixel) {
  int best = -1;
  double bestDistance = 1e9;
  for (int i = 0; i < 4; ++i) {
    double distance = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const double a = channel(pixel, shift) / double(brightest(pixel));
      const double b = channel(letterColors[i], shift) / 255.0;
      distance += (a - b) * (a - b);
    }
    if (distance < bestDistance) { bestDistance = distance; best = i; }
  }
  return best;
}

TEST(Icon, EverySizeHasEachLetterInItsQuarterAndColour) {
  for (int size : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::vector<uint32_t> pixels = ICONRender(size);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(size * size));
    int strokes[4] = {};
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const uint32_t pixel = pixels[y * size + x];
        if (brightest(pixel) < 0xC0) continue;  // background and the glow's halo
        const int quarter = (y < size / 2 ? 0 : 2) + (x < size / 2 ? 0 : 1);
        ASSERT_EQ(nearestLetter(pixel), quarter) << "at " << x << "," << y;
        ++strokes[quarter];
      }
    }
    // Every letter is drawn, and a stroke covers at least one pixel in twenty of its
    // quarter's side: none is lost at the smallest sizes.
    for (int quarter = 0; quarter < 4; ++quarter) EXPECT_GE(strokes[quarter], size / 2) << quarter;
  }
}

TEST(Icon, RefusesSizesItCannotDraw) {
  for (int size : {0, -32, 8, 17, 24, 40, 96 + 16, 1056, 2048}) {
    EXPECT_FALSE(ICONSizeValid(size)) << size;
    EXPECT_TRUE(ICONRender(size).empty()) << size;
  }
  for (int size : {16, 32, 48, 96, 1024}) EXPECT_TRUE(ICONSizeValid(size)) << size;
}

struct Stroke {
  double x1, y1, x2, y2;
  uint32_t color;
  double width;
};

// The strokes of the SVG: each <line> inside the <g> that gives its colour and width.
std::vector<Stroke> strokesOf(const std::string& svg) {
  std::vector<Stroke> strokes;
  const std::regex group("<g stroke=\"#([0-9A-F]{6})\" stroke-width=\"([0-9.]+)\"[^>]*>([^]*?)</g>");
  const std::regex line("<line x1=\"([-0-9.]+)\" y1=\"([-0-9.]+)\" x2=\"([-0-9.]+)\" y2=\"([-0-9.]+)\"/>");
  for (std::sregex_iterator g(svg.begin(), svg.end(), group), end; g != end; ++g) {
    const uint32_t color = static_cast<uint32_t>(std::stoul((*g)[1].str(), nullptr, 16));
    const double width = std::stod((*g)[2].str());
    const std::string body = (*g)[3].str();
    for (std::sregex_iterator l(body.begin(), body.end(), line); l != end; ++l) {
      strokes.push_back({std::stod((*l)[1].str()), std::stod((*l)[2].str()), std::stod((*l)[3].str()),
                         std::stod((*l)[4].str()), color, width});
    }
  }
  return strokes;
}

// Distance from the point to the stroke's centre line.
double distanceTo(const Stroke& s, double x, double y) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((x - s.x1) * dx + (y - s.y1) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy));
}

TEST(Icon, ScalableStrokesAreThoseOfThePixels) {
  constexpr int size = 256;
  const std::vector<uint32_t> pixels = ICONRender(size);
  const std::string svg = ICONSvg();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(size * size));
  ASSERT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos);
  const std::vector<Stroke> strokes = strokesOf(svg);
  // V, E, L and K in the line font: 3 + 4 + 2 + 4 segments.
  ASSERT_EQ(strokes.size(), 13u) << svg;
  // Each stroke's centre line runs over lit pixels of its own colour...
  for (const Stroke& s : strokes) {
    for (double t = 0; t <= 1.0; t += 0.125) {
      const int x = static_cast<int>(s.x1 + t * (s.x2 - s.x1));
      const int y = static_cast<int>(s.y1 + t * (s.y2 - s.y1));
      const uint32_t pixel = pixels[y * size + x];
      ASSERT_GE(brightest(pixel), 0xC0) << "stroke point " << x << "," << y;
      ASSERT_EQ(letterColors[nearestLetter(pixel)], s.color) << "stroke point " << x << "," << y;
    }
  }
  // ...and every lit pixel lies under a stroke of that colour (its pen is square).
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t pixel = pixels[y * size + x];
      if (brightest(pixel) < 0xC0) continue;
      double nearest = 1e9;
      for (const Stroke& s : strokes) {
        if (s.color == letterColors[nearestLetter(pixel)])
          nearest = std::min(nearest, distanceTo(s, x + 0.5, y + 0.5));
      }
      ASSERT_LE(nearest, strokes[0].width / 2 * std::sqrt(2.0) + 1.0) << "pixel " << x << "," << y;
    }
  }
}

}  // namespace
