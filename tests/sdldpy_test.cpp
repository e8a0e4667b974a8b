// Display over SDL's real video (dummy driver): the mode, caption and depth, the
// one instance, and images shown through the screen-format copy, read back from
// the screen surface pixel by pixel.

#include "platform/sdldpy.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/img.h"
#include "foundation/random.h"
#include "fixtures.h"
#include "misuse.h"

namespace {

// Brings up SDL's video on the dummy driver, also when run outside CTest.
void startVideo() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
}

using fixtures::Image;

// Random colours whose top bytes run through 0, 0x80, 0xFF and random values.
void fillRandom(IMG* image, uint32_t seed) {
  velk::srand(seed);
  constexpr uint32_t tops[] = {0x00000000u, 0x80000000u, 0xFF000000u};
  for (int32_t y = 0; y < image->height; ++y) {
    for (int32_t x = 0; x < image->width; ++x) {
      const auto high = static_cast<uint32_t>(velk::rand());
      const auto low = static_cast<uint32_t>(velk::rand());
      const uint32_t color = ((high << 12) ^ low) & 0x00FFFFFFu;
      const uint32_t top = high % 4 == 3 ? (low << 24) : tops[high % 4];
      IMGPutPixel(image, x, y, top | color);
    }
  }
}

// The screen's pixel at (x, y) as 0x00RRGGBB.
uint32_t screenPixel(SDL_Surface* screen, int x, int y) {
  SDL_LockSurface(screen);
  const auto* row = static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch;
  uint32_t raw = 0;
  std::memcpy(&raw, row + x * 4, 4);
  SDL_UnlockSurface(screen);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(raw, screen->format, &r, &g, &b);
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// Paints the screen with a pattern that no shown image has.
void paintScreen(SDL_Surface* screen) {
  SDL_LockSurface(screen);
  for (int y = 0; y < screen->h; ++y) {
    auto* row = static_cast<uint8_t*>(screen->pixels) + y * screen->pitch;
    for (int x = 0; x < screen->w; ++x) {
      const uint32_t raw = SDL_MapRGB(screen->format, 0x12, static_cast<Uint8>(x), static_cast<Uint8>(y));
      std::memcpy(row + x * 4, &raw, 4);
    }
  }
  SDL_UnlockSurface(screen);
}

uint32_t painted(int x, int y) { return 0x120000u | (static_cast<uint32_t>(x & 0xFF) << 8) | (y & 0xFF); }

class Sdldpy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(startVideo());
    display = SDLDPYNew();
    ASSERT_NE(display, nullptr);
    // An earlier test may have left another mode.
    if (display->width != 256 || display->height != 256) SDLDPYSetMode(display, 256, 256);
    screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->format->BitsPerPixel, 32);
    paintScreen(screen);
  }

  // Every screen pixel: the image's colour inside its top-left part, the paint elsewhere.
  void expectShown(const IMG* image) {
    int wrong = 0;
    for (int y = 0; y < screen->h; ++y) {
      for (int x = 0; x < screen->w; ++x) {
        const bool inside = x < image->width && y < image->height;
        const uint32_t expected = inside ? IMGGetPixel(image, x, y) & 0x00FFFFFFu : painted(x, y);
        if (screenPixel(screen, x, y) != expected && ++wrong <= 5) {
          ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << screenPixel(screen, x, y) << " not " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  SDLDPY* display = nullptr;
  SDL_Surface* screen = nullptr;
};

TEST_F(Sdldpy, OpensTheModeWithItsCaptionAndOneInstance) {
  EXPECT_EQ(display->width, 256);
  EXPECT_EQ(display->height, 256);
  EXPECT_EQ(display->depth, screen->format->BitsPerPixel);
  EXPECT_EQ(screen->w, 256);
  EXPECT_EQ(screen->h, 256);
  char* title = nullptr;
  char* icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(title, "VELK7130");
  EXPECT_STREQ(icon, "VELK7130");
  EXPECT_EQ(SDLDPYNew(), display);
  EXPECT_EQ(SDLDPYInstance(), display);
}

// The windowed program's mode, and the full-screen program's; an open mode keeps
// the choice made before it opened.
TEST_F(Sdldpy, OpensAWindowUnlessToldFullScreen) {
  EXPECT_EQ(screen->flags & SDL_FULLSCREEN, 0u);
  SDLDPYSetFullScreen(true);
  SDLDPYSetMode(display, 256, 256);
  EXPECT_NE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, 0u);
  SDLDPYSetFullScreen(false);
  EXPECT_NE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, 0u);
  SDLDPYSetMode(display, 256, 256);
  EXPECT_EQ(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN, 0u);
}

TEST_F(Sdldpy, SetModeRecordsTheSize) {
  SDLDPYSetMode(display, 320, 200);
  EXPECT_EQ(display->width, 320);
  EXPECT_EQ(display->height, 200);
  EXPECT_EQ(SDL_GetVideoSurface()->w, 320);
  EXPECT_EQ(SDL_GetVideoSurface()->h, 200);
}

TEST_F(Sdldpy, ShownPixelsArriveOpaqueWhateverTheirTopByte) {
  Image image(256, 256);
  fillRandom(image.img, 11);
  const std::vector<uint32_t> before(image.img->pixels, image.img->pixels + 256 * 256);
  SDLDPYShowIMG(display, image.img);
  expectShown(image.img);
  EXPECT_EQ(std::vector<uint32_t>(image.img->pixels, image.img->pixels + 256 * 256), before);
  // The same colours under other top bytes show the same picture.
  for (int32_t i = 0; i < 256 * 256; ++i) image.img->pixels[i] ^= 0x5A000000u;
  paintScreen(screen);
  SDLDPYShowIMG(display, image.img);
  expectShown(image.img);
}

TEST_F(Sdldpy, KeptSurfacesShowEachImageAsItIsNow) {
  // More images than the display keeps surfaces for, shown in turn, redrawn,
  // resized and shown again after a change of mode.
  std::vector<std::unique_ptr<Image>> images;
  for (uint32_t i = 0; i < 6; ++i) {
    images.push_back(std::make_unique<Image>(256, 256));
    SDLDPYAttachIMG(display, images.back()->img);
  }
  for (uint32_t round = 0; round < 3; ++round) {
    for (uint32_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", image " << i);
      IMG* image = images[(i * 5 + round) % images.size()]->img;
      if (round == 1) IMGResize(image, 200 + i, 100);
      fillRandom(image, round * 10 + i);
      paintScreen(screen);
      SDLDPYShowIMG(display, image);
      expectShown(image);
    }
  }
  SDLDPYSetMode(display, 128, 64);
  screen = SDL_GetVideoSurface();
  paintScreen(screen);
  SDLDPYShowIMG(display, images[0]->img);
  expectShown(images[0]->img);
}

TEST_F(Sdldpy, ImageOfAnotherSizeShowsItsTopLeftPart) {
  const std::pair<int32_t, int32_t> sizes[] = {{100, 60}, {256, 17}, {1, 256}, {300, 280}, {257, 3}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    paintScreen(screen);
    Image image(width, height);
    fillRandom(image.img, static_cast<uint32_t>(width + height));
    SDLDPYShowIMG(display, image.img);
    expectShown(image.img);
  }
}

// A frame drawn into the display's target and shown reaches the screen as the same
// frame drawn into its image would: through the screen's own pixels when the image
// has the mode's size, through the image itself otherwise. The screen is handed
// out once until it is shown, and shown unlocked.
TEST_F(Sdldpy, FrameDrawnIntoTheTargetShowsAsFromItsImage) {
  struct Case {
    int32_t width, height;
    bool intoScreen;
  };
  const Case cases[] = {{256, 256, true}, {255, 256, false}, {256, 100, false}, {300, 280, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    paintScreen(screen);
    Image image(c.width, c.height);
    Image expected(c.width, c.height);
    const auto seed = static_cast<uint32_t>(c.width * 7 + c.height);
    fillRandom(expected.img, seed);
    IMG* target = SDLDPYTarget(display, image.img);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target != image.img, c.intoScreen);
    ASSERT_EQ(target->width, c.width);
    ASSERT_EQ(target->height, c.height);
    if (c.intoScreen) {
      EXPECT_EQ(SDLDPYTarget(display, image.img), image.img);
    }
    fillRandom(target, seed);
    SDLDPYShowIMG(display, target);
    EXPECT_EQ(screen->locked, 0u);
    expectShown(expected.img);
  }
  // Another mode leaves the image of the old mode's size to its own pixels.
  SDLDPYSetMode(display, 128, 64);
  Image image(256, 256);
  EXPECT_EQ(SDLDPYTarget(display, image.img), image.img);
}

// The open display and its painted screen, for the refused calls to leave alone.
struct DisplayState {
  SDLDPY* display = SDLDPYInstance();
  Image image{256, 256};
  DisplayState() { fillRandom(image.img, 3); }
  std::pair<std::string, std::vector<uint32_t>> snapshot() const {
    std::vector<uint32_t> shown;
    SDL_Surface* screen = SDL_GetVideoSurface();
    for (int y = 0; y < screen->h; ++y)
      for (int x = 0; x < screen->w; ++x) shown.push_back(screenPixel(screen, x, y));
    return {misuse::bytesOf(*display), shown};
  }
};

TEST_F(Sdldpy, EveryRefusedCallReportsOnceAndChangesNothing) {
  using State = DisplayState;
  const misuse::Row<State> rows[] = {
      {"SDLDPYNew() while open", [](State& s) { EXPECT_EQ(SDLDPYNew(), s.display); }},
      {"SDLDPYSetMode(null, 256, 256)", [](State&) { SDLDPYSetMode(nullptr, 256, 256); }},
      {"SDLDPYSetMode(display, -1, 256)", [](State& s) { SDLDPYSetMode(s.display, -1, 256); }},
      {"SDLDPYSetMode(display, 256, -1)", [](State& s) { SDLDPYSetMode(s.display, 256, -1); }},
      {"SDLDPYShowIMG(null, image)", [](State& s) { SDLDPYShowIMG(nullptr, s.image.img); }},
      {"SDLDPYShowIMG(not the instance, image)", [](State& s) {
         SDLDPY other = *s.display;
         SDLDPYShowIMG(&other, s.image.img);
       }},
      {"SDLDPYShowIMG(display, null)", [](State& s) { SDLDPYShowIMG(s.display, nullptr); }},
      {"SDLDPYShowIMG(display, no pixels)", [](State& s) {
         IMG noPixels{256, 256, nullptr};
         SDLDPYShowIMG(s.display, &noPixels);
       }},
      {"SDLDPYShowIMG(display, rows too long for a surface)", [](State& s) {
         Image wide(20000, 2);
         SDLDPYShowIMG(s.display, wide.img);
       }},
      {"SDLDPYFree(null)", [](State&) { SDLDPYFree(nullptr); }},
      {"SDLDPYFree(&null)", [](State&) { SDLDPY* none = nullptr; SDLDPYFree(&none); }},
  };
  misuse::expectRefused("SDLDPY error\n", rows);
}

TEST_F(Sdldpy, FreeEndsTheInstanceAndNewMakesAnother) {
  SDLDPYFree(&display);
  EXPECT_EQ(display, nullptr);
  EXPECT_EQ(SDLDPYInstance(), nullptr);
  display = SDLDPYNew();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(SDLDPYInstance(), display);
  EXPECT_EQ(display->width, 256);
  EXPECT_EQ(display->height, 256);
  screen = SDL_GetVideoSurface();
  paintScreen(screen);
  Image image(64, 32);
  fillRandom(image.img, 5);
  SDLDPYShowIMG(display, image.img);
  expectShown(image.img);
}

}  // namespace
