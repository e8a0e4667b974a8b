// The built-in texts: each as its file of data/, the key help as the key table makes
// it, and the line font and the shape library parsed as the show parses them (the
// font indexed by character code, the library in its fixed order, all strokes white
// and on the 16 x 16 grid).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gzip.h"
#include "show/builtin.h"
#include "show/controls.h"
#include "foundation/list.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/shapetext.h"
#include "vector/vec2d.h"

namespace {

using Strokes = std::vector<std::vector<int32_t>>;  // {x0, y0, x1, y1} per stroke

// The cast is unchecked, so the list must hold OBJ2D entries. The result may be null: the tests
// that walk a whole list assert on it first, while strokes() reads it straight away.
const OBJ2D* entry(const LIST* list, int32_t index) {
  return static_cast<const OBJ2D*>(LISTGet(list, index));
}

// Copies the coordinates out so that == compares values and not pointers. Order and direction
// count: {8, 0, 8, 9} differs from {8, 9, 8, 0}. Colours are left out, and o must not be null.
Strokes strokes(const OBJ2D* o) {
  Strokes out;
  for (int32_t i = 0; i < o->segments->count; ++i) {
    const auto* s = static_cast<const SEG2D*>(LISTGet(o->segments, i));
    out.push_back({s->start->x, s->start->y, s->end->x, s->end->y});
  }
  return out;
}

// Every stroke of every object is white and lies in 0..15 on both axes.
void expectWhiteOnGrid(const LIST* list) {
  for (int32_t i = 0; i < list->count; ++i) {
    const OBJ2D* o = entry(list, i);
    // A null entry is passed over without a failure, so a caller that needs every entry present
    // has to assert that itself.
    if (o == nullptr) continue;
    // The check goes through the object's point list, not through its segments.
    for (int32_t k = 0; k < o->points->count; ++k) {
      const auto* p = static_cast<const VEC2D*>(LISTGet(o->points, k));
      SCOPED_TRACE(testing::Message() << "entry " << i << " point " << k);
      EXPECT_EQ(p->color, 0xFFFFFFu);
      EXPECT_TRUE(p->x >= 0 && p->x <= 15 && p->y >= 0 && p->y <= 15)
          << "(" << p->x << ", " << p->y << ")";
    }
  }
}

// The whole file data/NAME as it stands in the source tree.
std::string dataFile(const char* name) {
  // Binary mode keeps line ends as they are, so the comparison is byte for byte. A file that
  // cannot be opened comes back as an empty string, which the caller has to tell apart from a real
  // text.
  std::ifstream in(std::string(VELK_SOURCE_DIR) + "/data/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BuiltinText, RestoredTextsAreTheFilesOfData) {
  const std::pair<const char*, const char*> texts[] = {
      {"font.txt", BUILTINFont}, {"shapes.txt", BUILTINShapes}, {"scroll.txt", BUILTINScroll}};
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    const std::string file = dataFile(name);
    ASSERT_FALSE(file.empty());
    // Must come before the std::string below, which may not be built from null.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), file);
  }
}

// The key help made from the key table: a line a command in the table's order, each
// "  KEYS  HELP" with the command's keys among its KEYS.
TEST(BuiltinText, KeyHelpHasALineForEachCommandWithItsKeys) {
  ASSERT_NE(BUILTINKeyHelp, nullptr);
  std::vector<std::string> lines;
  std::istringstream help(BUILTINKeyHelp);
  for (std::string line; std::getline(help, line);) lines.push_back(line);
  // Fatal on a mismatch, because the loop over KeyBindings indexes lines by command. A line end
  // after the last line adds no empty entry, as getline stops there.
  ASSERT_EQ(lines.size(), static_cast<size_t>(KeyCommandCount)) << BUILTINKeyHelp;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // The search starts behind the two-space indent, so it finds the gap between KEYS and HELP: in
    // "  g  HELP" that is position 3. A gap at 2 would mean that no keys are listed.
    const size_t gap = line.find("  ", 2);
    ASSERT_EQ(line.rfind("  ", 0), 0u);
    ASSERT_NE(gap, std::string::npos);
    EXPECT_GT(gap, 2u);
    EXPECT_NE(line.find_first_not_of(' ', gap), std::string::npos);
  }
  for (const KeyBinding& key : KeyBindings) {
    if (key.name[1] != '\0') continue;  // escape and space are shown by their names
    const std::string& line = lines[static_cast<size_t>(key.command)];
    // The added comma lets the last key be matched like those before it. "  g, h  HELP" becomes "
    // g, h,", in which both " g," and " h," are found, while a longer name that merely starts with
    // g does not match.
    const std::string keys = line.substr(0, line.find("  ", 2)) + ",";
    EXPECT_NE(keys.find(std::string(" ") + key.name + ","), std::string::npos) << key.name << " in " << line;
  }
}

TEST(BuiltinText, RestoreGivesTheTextOrEndsWithALine) {
  const std::string text = "{ tick segment 0,0 1,1 }\n";
  std::vector<unsigned char> packed = fixtures::gzip(text);
  // One byte more than the text, filled with 'x', so the comparison below holds only if
  // BUILTINRestore also writes the terminating zero.
  std::vector<char> restored(text.size() + 1, 'x');
  EXPECT_EQ(std::string(BUILTINRestore(packed.data(), packed.size(), restored.data(), text.size(), "tick")), text);
  // A stream that is cut short, one of another length, and one damaged inside.
  EXPECT_EXIT(BUILTINRestore(packed.data(), packed.size() / 2, restored.data(), text.size(), "cut.txt"),
              testing::ExitedWithCode(1), "cannot restore the built-in text cut.txt");
  // The stream is whole here but the stated length is one byte short. EXPECT_EXIT runs the call in
  // a child process, so the exit does not end the test itself.
  EXPECT_EXIT(BUILTINRestore(packed.data(), packed.size(), restored.data(), text.size() - 1, "long.txt"),
              testing::ExitedWithCode(1), "long.txt");
  // Flips four bits of the middle byte in place, so this case has to come after those that need
  // the intact stream.
  packed[packed.size() / 2] ^= 0x55;
  EXPECT_EXIT(BUILTINRestore(packed.data(), packed.size(), restored.data(), text.size(), "bad.txt"),
              testing::ExitedWithCode(1), "bad.txt");
}

TEST(BuiltinText, SplitLinesCutsAtLineEndsAndChecksTheCount) {
  // Four pieces but three lines: the empty one is not counted, the carriage return is dropped from
  // ONE, and THREE counts without a line end.
  char text[] = "ONE\r\n\nTWO WORDS\nTHREE";
  const char* lines[3] = {};
  EXPECT_EQ(BUILTINSplitLines(text, lines, 3, "list.txt"), 3);
  EXPECT_STREQ(lines[0], "ONE");
  EXPECT_STREQ(lines[1], "TWO WORDS");
  EXPECT_STREQ(lines[2], "THREE");
  // The count has to match exactly: two lines for three places end the program, and so do four
  // lines below.
  char fewer[] = "ONE\nTWO\n";
  EXPECT_EXIT(BUILTINSplitLines(fewer, lines, 3, "fewer.txt"), testing::ExitedWithCode(1), "fewer.txt");
  char more[] = "ONE\nTWO\nTHREE\nFOUR\n";
  EXPECT_EXIT(BUILTINSplitLines(more, lines, 3, "more.txt"), testing::ExitedWithCode(1), "more.txt");
}

// Parses both texts once for the whole suite. The tests share the lists, so none may change or
// free them.
class Builtin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    font = OBJ2DParse(BUILTINFont);
    shapes = OBJ2DParse(BUILTINShapes);
  }
  static void TearDownTestSuite() {
    OBJ2DFreeParsed(&font);
    OBJ2DFreeParsed(&shapes);
  }
  static LIST* font;
  static LIST* shapes;
};

LIST* Builtin::font = nullptr;
LIST* Builtin::shapes = nullptr;

TEST_F(Builtin, FontHasOneGlyphPerCode) {
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->count, 256);
  for (int32_t code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const OBJ2D* glyph = entry(font, code);
    ASSERT_NE(glyph, nullptr);
    const int32_t count = glyph->segments->count;
    // Codes 0 to 32 and 128 to 255 must have a glyph, but one without strokes; 33 to 126 are drawn
    // and named by their own character.
    if (code <= 32 || code >= 128) {
      EXPECT_EQ(count, 0);
    } else if (code == 127) {
      EXPECT_EQ(count, 6);
      EXPECT_STREQ(glyph->name, "esc");
    } else {
      EXPECT_GE(count, 1);
      EXPECT_LE(count, 15);
      // A missing name is turned into an empty string, which fails the comparison instead of
      // building a std::string from null.
      EXPECT_EQ(std::string(glyph->name ? glyph->name : ""), std::string(1, char(code)));
    }
  }
  EXPECT_STREQ(entry(font, 32)->name, "space");
  expectWhiteOnGrid(font);
}

TEST_F(Builtin, FontExampleGlyphs) {
  ASSERT_EQ(font->count, 256);
  // The upright and the dot, in the order of the font text; another order would fail.
  EXPECT_EQ(strokes(entry(font, '!')), (Strokes{{8, 0, 8, 9}, {8, 12, 8, 13}}));
  EXPECT_EQ(strokes(entry(font, 'A')), (Strokes{{1, 14, 1, 2},
                                                {1, 2, 3, 0},
                                                {3, 0, 12, 0},
                                                {12, 0, 14, 2},
                                                {14, 2, 14, 14},
                                                {1, 7, 14, 7}}));
}

TEST_F(Builtin, LowerCaseLettersAreTheCapitals) {
  ASSERT_EQ(font->count, 256);
  for (int32_t c = 'a'; c <= 'z'; ++c) {
    SCOPED_TRACE(static_cast<char>(c));
    // Only strokes are compared, since the names differ: each glyph is named by its own character.
    // For 'c' the index is 99 - 97 + 65 = 67, 'C'.
    EXPECT_EQ(strokes(entry(font, c)), strokes(entry(font, c - 'a' + 'A')));
  }
}

TEST_F(Builtin, ShapeLibraryInItsFixedOrder) {
  // The position is the shape's index and nullptr stands for a shape without a name. The order is
  // not alphabetical (star2 comes before star), so sorting the table would break the test.
  const char* const names[] = {
      "apple1",     "apple2",      "ball1",       "ball2",       "ball3",      "ball4",
      "bird1",      "bird2",       "birds1",      "birds2",      "brick1",     "brick2",
      "cadeau1",    "candle1",     "candle2",     "candle3",     nullptr,      "car1",
      "car2",       "car3",        "circle1",     "circle2",     "circle3",    "clobber",
      "cloud1",     "cloud2",      "clouds1",     "clouds2",     nullptr,      "cubeClear1",
      "droplet1",   "droplet2",    "droplet3",    nullptr,       "female1",    "flower1",
      "flower2",    "flower3",     "flower4",     "fruit1",      "fruit2",     "heart",
      "house1",     "house2",      "kiss1",       nullptr,       "lips2",      nullptr,
      "lolipop2",   "lolipopBig1", "lolipopBig2", "male1",       "maple",      "maple2",
      "mug1",       "mug2",        "mug3",        "paquet1",     "paquet2",    "pear1",
      "pentagon",   "polo1",       "polo2",       "smile1",      "smile2",     "smileFace1",
      "smileFace2", "smileFace3",  "smileFace4",  "smileFace5",  "square1",    "star2",
      "star",       "star3",       "star4",       "star5",       "sun1",       "sun2",
      "sunSmile1",  "sweet1",      "sweet2",      "sweet3",      "tree1",      "triangle1",
      "wheel1",     "wheel2",      "wheel3",
  };
  // A name lost or added here stops the build, so the loop to 87 cannot read past the table.
  static_assert(std::size(names) == 87);
  ASSERT_NE(shapes, nullptr);
  ASSERT_EQ(shapes->count, 87);
  for (int32_t i = 0; i < 87; ++i) {
    SCOPED_TRACE(testing::Message() << "shape " << i);
    const OBJ2D* shape = entry(shapes, i);
    ASSERT_NE(shape, nullptr);
    // The streamed name is evaluated only when the check fails, and then it is not null.
    if (names[i] == nullptr) EXPECT_EQ(shape->name, nullptr) << shape->name;
    else EXPECT_STREQ(shape->name, names[i]);
    EXPECT_GE(shape->segments->count, 3);
    EXPECT_LE(shape->segments->count, 28);
  }
  // Exact counts for the first and last shape pin both ends of the library; the last one also
  // reaches the upper limit of 28.
  EXPECT_EQ(entry(shapes, 0)->segments->count, 18);
  EXPECT_EQ(entry(shapes, 86)->segments->count, 28);
  expectWhiteOnGrid(shapes);
}

}  // namespace
