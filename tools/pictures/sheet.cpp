// velk7130-sheet OUT.png: renders the whole line font and the whole shape library
// into one PNG sheet, first at scale 1 and then at scale 3. Every cell shows its
// list index above a dim box of the 16 x 16 grid, with the strokes white on black.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "show/builtin.h"
#include "imaging/img.h"
#include "vector/lfont.h"
#include "foundation/list.h"
#include "vector/obj2d.h"
#include "outfile.h"
#include "pngwrite.h"
#include "vector/shapetext.h"
#include "vector/vec2d.h"

namespace {

constexpr int32_t columns = 16;
constexpr int32_t grid = 16;          // the glyph grid, and the font's cell at scale 1
constexpr int32_t margin = 16;        // around the sheet
constexpr int32_t gap = 8;            // between cells, and between label and box
constexpr int32_t labelWidth = 3 * grid;  // up to three digits at scale 1
constexpr int32_t headingScale = 2;
constexpr int32_t headingHeight = grid * headingScale + 2 * gap;
constexpr uint32_t strokeColor = 0xFFFFFF;
constexpr uint32_t labelColor = 0x8080A0;
constexpr uint32_t headingColor = 0xC0C080;
constexpr uint32_t gridColor = 0x303030;
constexpr int32_t fontCount = 256;
constexpr int32_t shapeCount = 87;
constexpr const char* program = "velk7130-sheet";

// One block of the sheet: every entry of a list at one scale.
struct Section {
  const char* title;
  LIST* glyphs;
  int32_t scale;
};

// Width of one cell: the wider of the label and the box of the scaled grid.
int32_t cellWidth(int32_t scale) { return std::max(labelWidth, grid * scale) + 2 * gap; }

// Height of one cell: the label above the box of the scaled grid.
int32_t cellHeight(int32_t scale) { return grid + gap + grid * scale + 2 * gap; }

// Height of a section: its heading and its rows of cells.
int32_t sectionHeight(const Section& section) {
  int32_t rows = (section.glyphs->count + columns - 1) / columns;
  return headingHeight + rows * cellHeight(section.scale);
}

// Draws the text with the writer from (x, y) in one colour. Glyphs keep the colour
// they were last given, so every character is coloured right before it is drawn.
void putText(LFONT* writer, const char* text, int32_t x, int32_t y, uint32_t color) {
  writer->position->x = x;
  writer->position->y = y;
  for (const char* c = text; *c != '\0'; ++c) {
    writer->character = static_cast<unsigned char>(*c);
    OBJ2D* glyph = static_cast<OBJ2D*>(LISTGet(writer->glyphs, writer->character));
    if (glyph != nullptr) OBJ2DSetColor(glyph, color);
    LFONTPutChar(writer);
  }
}

// Outlines the area a glyph of the given scale covers, just outside its strokes.
void drawBox(IMG* canvas, int32_t x, int32_t y, int32_t scale) {
  int32_t x1 = x + grid * scale;
  int32_t y1 = y + grid * scale;
  IMGLine(canvas, x - 1, y - 1, x1, y - 1, gridColor);
  IMGLine(canvas, x1, y - 1, x1, y1, gridColor);
  IMGLine(canvas, x1, y1, x - 1, y1, gridColor);
  IMGLine(canvas, x - 1, y1, x - 1, y - 1, gridColor);
}

// Draws one cell: the index, the box and the entry (nothing for an empty entry).
void drawCell(LFONT* labels, LFONT* cells, int32_t index, int32_t x, int32_t y) {
  char label[12];
  std::snprintf(label, sizeof label, "%d", static_cast<int>(index));
  putText(labels, label, x + gap, y + gap, labelColor);
  int32_t boxX = x + gap;
  int32_t boxY = y + gap + grid + gap;
  drawBox(cells->target, boxX, boxY, cells->scale->x);
  OBJ2D* entry = static_cast<OBJ2D*>(LISTGet(cells->glyphs, index));
  if (entry == nullptr) return;
  OBJ2DSetColor(entry, strokeColor);
  cells->character = index;
  cells->position->x = boxX;
  cells->position->y = boxY;
  LFONTPutChar(cells);
}

// Draws a section's heading and all its cells from row y; returns the next free row.
int32_t drawSection(LFONT* labels, LFONT* cells, const Section& section, int32_t y) {
  labels->scale->x = labels->scale->y = headingScale;
  putText(labels, section.title, margin + gap, y + gap, headingColor);
  labels->scale->x = labels->scale->y = 1;
  cells->glyphs = section.glyphs;
  cells->scale->x = cells->scale->y = section.scale;
  int32_t width = cellWidth(section.scale);
  int32_t height = cellHeight(section.scale);
  for (int32_t i = 0; i < section.glyphs->count; ++i) {
    int32_t x = margin + (i % columns) * width;
    int32_t top = y + headingHeight + (i / columns) * height;
    drawCell(labels, cells, i, x, top);
  }
  return y + sectionHeight(section);
}

// Parses one built-in text and checks it has the expected number of entries.
LIST* parse(const char* text, int32_t count, const char* what) {
  LIST* list = OBJ2DParse(text);
  if (list != nullptr && list->count == count) return list;
  std::fprintf(stderr, "%s: the %s does not parse into %d entries\n", program, what,
               static_cast<int>(count));
  if (list != nullptr) OBJ2DFreeParsed(&list);
  return nullptr;
}

// Prints a listing asked for on the command line and exits 0, or 1 when standard
// output failed.
[[noreturn]] void printAndExit(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) std::exit(0);
  std::fprintf(stderr, "%s: cannot write to standard output\n", program);
  std::exit(1);
}

// The one file name on the command line; --help and --version print and exit, and
// anything else exits 2 with one line.
const char* outputName(int argc, char** argv) {
  const char* name = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      printAndExit(
          "Usage: velk7130-sheet OUT.png\n"
          "Renders the built-in line font and shape library into one PNG sheet: every\n"
          "entry labelled with its index, at scale 1 and then at scale 3.\n\n"
          "  --help      this text\n"
          "  --version   the version of the program\n"
          "  --          ends the options (for a file name that starts with -)\n\n"
          "Exits 0 when the sheet is written, 1 when it cannot be, 2 on bad arguments.\n");
    } else if (options && std::strcmp(arg, "--version") == 0) {
      printAndExit("velk7130-sheet " VELK_VERSION "\n");
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      std::fprintf(stderr, "%s: unknown option '%s' (see --help)\n", program, arg);
      std::exit(2);
    } else if (name != nullptr) {
      std::fprintf(stderr, "%s: one output file, not '%s' and '%s' (see --help)\n", program,
                   name, arg);
      std::exit(2);
    } else {
      name = arg;
    }
  }
  if (name == nullptr) {
    std::fprintf(stderr, "%s: give the output file: velk7130-sheet OUT.png (see --help)\n",
                 program);
    std::exit(2);
  }
  return name;
}

}  // namespace

// Renders the sheet into the file named by the one argument.
int main(int argc, char** argv) {
  const char* output = outputName(argc, argv);
  LIST* font = parse(BUILTINFont, fontCount, "line font");
  LIST* shapes = parse(BUILTINShapes, shapeCount, "shape library");
  LFONT* labels = LFONTNew();
  LFONT* cells = LFONTNew();
  IMG* canvas = IMGNew();
  const bool parsed = font != nullptr && shapes != nullptr;
  bool ready = parsed && labels != nullptr && cells != nullptr && canvas != nullptr;
  if (parsed && !ready) std::fprintf(stderr, "%s: cannot draw the sheet: out of memory\n", program);
  bool written = false;
  const Section sections[] = {{"LINE FONT X1", font, 1},
                              {"SHAPES X1", shapes, 1},
                              {"LINE FONT X3", font, 3},
                              {"SHAPES X3", shapes, 3}};
  if (ready) {
    int32_t width = 2 * margin;
    int32_t height = 2 * margin;
    int32_t widest = 0;
    for (const Section& s : sections) {
      widest = std::max(widest, cellWidth(s.scale));
      height += sectionHeight(s);
    }
    width += columns * widest;
    IMGResize(canvas, width, height);
    ready = canvas->pixels != nullptr;
    if (!ready) std::fprintf(stderr, "%s: cannot draw the sheet: out of memory\n", program);
  }
  if (ready) {
    labels->glyphs = font;
    labels->target = canvas;
    cells->target = canvas;
    int32_t y = margin;
    for (const Section& s : sections) y = drawSection(labels, cells, s, y);
    written = PNGWrite(output, canvas->pixels, canvas->width, canvas->height, 1);
    if (!written) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", program, output, OUTFILEReason(errno));
    }
  }
  if (canvas != nullptr) IMGFree(&canvas);
  if (cells != nullptr) LFONTFree(&cells);
  if (labels != nullptr) LFONTFree(&labels);
  if (shapes != nullptr) OBJ2DFreeParsed(&shapes);
  if (font != nullptr) OBJ2DFreeParsed(&font);
  return written ? 0 : 1;
}
