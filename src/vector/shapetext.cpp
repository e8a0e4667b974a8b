// The shape text parser. A scanner cuts the text into tokens; each token acts on
// the parser state (open object, pending segment, current colour) and anything
// unrecognised is skipped, so malformed input never stops the parse. Every scanner
// step stops at the first NUL, and the token buffer is never written past its end.

#include "vector/shapetext.h"

#include <cstdlib>
#include <cstring>

#include "foundation/list.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/vec2d.h"

namespace {

// A token keeps at most this many bytes. A longer word is still consumed whole,
// so its remainder never turns into a token of its own.
constexpr int32_t tokenLimit = 255;

struct Scanner {
  const char* text;
  size_t position;             // index of the current byte, never beyond the NUL
  char token[tokenLimit + 1];  // the current token, NUL-terminated
  int32_t length;              // bytes held in token
  int32_t sign;                // +1, or -1 after a minus token until the next decimal
};

struct Parser {
  Scanner scan;
  LIST* result;
  OBJ2D* open;         // object between braces, or null
  SEG2D* pending;      // segment being filled by the next numbers, or null
  int32_t coordinate;  // 0 start x, 1 start y, 2 end x, 3 end y
  uint32_t color;      // given to segment ends as they are completed
  bool colorPending;   // the next hex number becomes the colour
  bool outOfMemory;    // an allocation failed: the parse gives nothing
};

// The current byte as a signed 8-bit value, so that 128..255 count as blanks.
int32_t current(const Scanner& s) { return static_cast<int8_t>(s.text[s.position]); }
// True at the text's NUL.
bool atEnd(const Scanner& s) { return s.text[s.position] == '\0'; }

// Byte classes. Every byte but NUL is a blank, a comma or semicolon, other
// punctuation, or a letter or digit, so after separators a token is never empty.
bool isBlank(int32_t b) { return (b >= 1 && b <= 32) || b == 127 || b < 0; }
bool isSeparator(int32_t b) { return isBlank(b) || b == ',' || b == ';'; }
bool isPunctuation(int32_t b) {
  return (b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 96) ||
         (b >= 123 && b <= 126);
}
bool isWordByte(int32_t b) { return b >= 33 && b <= 126 && b != ',' && b != ';'; }
bool isDigit(int32_t b) { return b >= '0' && b <= '9'; }

// Value of a hex digit, or -1.
int32_t hexValue(int32_t b) {
  if (isDigit(b)) return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// ASCII lower case; other bytes unchanged.
int32_t lower(int32_t b) { return (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b; }

// Advances over blanks, commas and semicolons.
void skipSeparators(Scanner& s) {
  while (!atEnd(s) && isSeparator(current(s))) ++s.position;
}

// Advances over blanks, line feeds included.
void skipBlanks(Scanner& s) {
  while (!atEnd(s) && isBlank(current(s))) ++s.position;
}

// Advances to the next occurrence of the byte, or to the end.
void skipTo(Scanner& s, char byte) {
  while (!atEnd(s) && s.text[s.position] != byte) ++s.position;
}

// Appends a byte to the token while there is room; beyond the limit it is dropped.
void keep(Scanner& s, char byte) {
  if (s.length >= tokenLimit) return;
  s.token[s.length++] = byte;
  s.token[s.length] = '\0';
}

// Appends what a token read from here would hold: one punctuation byte, or the run
// of word bytes (punctuation inside a word belongs to the word).
void readTokenTail(Scanner& s) {
  if (atEnd(s)) return;
  if (isPunctuation(current(s))) {
    keep(s, s.text[s.position++]);
    return;
  }
  while (!atEnd(s) && isWordByte(current(s))) keep(s, s.text[s.position++]);
}

// Reads a fresh token from the current byte.
void readToken(Scanner& s) {
  s.length = 0;
  s.token[0] = '\0';
  readTokenTail(s);
}

// The rest of the line as a new string (the position stops at the line feed);
// null for an empty rest or when memory runs out.
char* readLine(Scanner& s) {
  const size_t start = s.position;
  skipTo(s, '\n');
  const size_t length = s.position - start;
  if (length == 0) return nullptr;
  auto* line = static_cast<char*>(std::malloc(length + 1));
  if (line == nullptr) { OBJ2DError(); return nullptr; }
  std::memcpy(line, s.text + start, length);
  line[length] = '\0';
  return line;
}

// The token equals the lower-case keyword, ignoring ASCII case.
bool tokenIs(const Scanner& s, const char* keyword) {
  int32_t i = 0;
  for (; keyword[i] != '\0'; ++i) {
    if (i >= s.length || lower(s.token[i]) != keyword[i]) return false;
  }
  return i == s.length;
}

// The hex digits from index on, up to the first other byte; 0 when there are none.
uint32_t hexFrom(const Scanner& s, int32_t index) {
  uint32_t value = 0;
  for (int32_t i = index; i < s.length && hexValue(s.token[i]) >= 0; ++i) {
    value = (value << 4) | static_cast<uint32_t>(hexValue(s.token[i]));
  }
  return value;
}

// The leading decimal digits of the token, wrapping in 32 bits.
uint32_t decimal(const Scanner& s) {
  uint32_t value = 0;
  for (int32_t i = 0; i < s.length && isDigit(s.token[i]); ++i) {
    value = value * 10u + static_cast<uint32_t>(s.token[i] - '0');
  }
  return value;
}

// Reads the rest of the line into a text field of the open object (replacing an
// earlier text), or reads and drops it outside an object. `name` skips only blanks,
// so a name may begin with a comma or semicolon; the others skip separators.
void textStatement(Parser& p, char* OBJ2D::*field, bool blanksOnly) {
  if (blanksOnly) skipBlanks(p.scan);
  else skipSeparators(p.scan);
  const size_t start = p.scan.position;
  char* text = readLine(p.scan);
  if (text == nullptr) {
    if (p.scan.position != start) p.outOfMemory = true;
    return;
  }
  if (p.open == nullptr) { std::free(text); return; }
  std::free(p.open->*field);
  p.open->*field = text;
}

// A hex number sets the colour after a colour word and is ignored otherwise.
void hexNumber(Parser& p, uint32_t value) {
  if (!p.colorPending) return;
  p.color = value;
  p.colorPending = false;
}

// Hands the finished segment to the open object, or drops it when none is open.
void completeSegment(Parser& p) {
  if (p.open != nullptr) {
    const int32_t before = p.open->segments->count;
    OBJ2DAddSegment(p.open, p.pending);  // frees the segment when it cannot take it
    if (p.open->segments->count == before) p.outOfMemory = true;
  } else {
    SEG2DFree(&p.pending);
  }
  p.pending = nullptr;
}

// A decimal number always consumes the sign; it fills the next coordinate of a
// pending segment, and the end's y completes it.
void decimalNumber(Parser& p) {
  const auto value = static_cast<int32_t>(decimal(p.scan) * static_cast<uint32_t>(p.scan.sign));
  p.scan.sign = 1;
  if (p.pending == nullptr) return;
  switch (p.coordinate) {
    case 0: p.pending->start->x = value; break;
    case 1: p.pending->start->y = value; p.pending->start->color = p.color; break;
    case 2: p.pending->end->x = value; break;
    default: p.pending->end->y = value; p.pending->end->color = p.color; break;
  }
  const bool finished = p.coordinate == 3;
  p.coordinate = (p.coordinate + 1) & 3;
  if (finished) completeSegment(p);
}

// Opens an object unless one is open already.
void openObject(Parser& p) {
  if (p.open != nullptr) return;
  p.open = OBJ2DNew();
  if (p.open == nullptr) p.outOfMemory = true;
}

// Every closing brace adds one entry, null when no object was open. A pending
// segment survives the brace.
void closeObject(Parser& p) {
  const int32_t before = p.result->count;
  LISTAdd(p.result, p.open);
  if (p.result->count == before) {
    p.outOfMemory = true;
    return;  // the open object is dropped at the end
  }
  p.open = nullptr;
}

// Starts a pending segment unless one is being filled.
void startSegment(Parser& p) {
  if (p.pending != nullptr) return;
  p.pending = SEG2DNew();
  if (p.pending == nullptr) p.outOfMemory = true;
}

// Acts on the current token by the first statement it matches.
void statement(Parser& p) {
  Scanner& s = p.scan;
  const char first = s.token[0];
  if (first == '#') { skipTo(s, '\n'); return; }
  if (first == '{') { openObject(p); return; }
  if (first == '}') { closeObject(p); return; }
  if (first == '"' || first == '=') return;
  if (first == '-') { s.sign = -1; return; }
  if (first == '$') { readTokenTail(s); hexNumber(p, hexFrom(s, 1)); return; }
  if (tokenIs(s, "name")) { textStatement(p, &OBJ2D::name, true); return; }
  if (tokenIs(s, "version")) { textStatement(p, &OBJ2D::version, false); return; }
  if (tokenIs(s, "author")) { textStatement(p, &OBJ2D::author, false); return; }
  if (tokenIs(s, "type")) { textStatement(p, &OBJ2D::type, false); return; }
  if (isDigit(first)) { decimalNumber(p); return; }
  if (lower(first) == 'x' || lower(first) == 'h') { hexNumber(p, hexFrom(s, 1)); return; }
  if (lower(first) == 'c') { p.colorPending = true; return; }
  if (lower(first) == 's') startSegment(p);
}

// Frees an object the parse made but never closed, texts included.
void dropOpen(Parser& p) {
  if (p.open == nullptr) return;
  std::free(p.open->name);
  std::free(p.open->version);
  std::free(p.open->author);
  std::free(p.open->type);
  OBJ2DFree(&p.open);
}

}  // namespace

// Parses the whole text; an unclosed object or unfinished segment at the end is
// dropped. When memory runs out the parse stops and frees what it made: a part of
// a text would be taken for the whole.
LIST* OBJ2DParse(const char* text) {
  if (text == nullptr) { OBJ2DError(); return nullptr; }
  Parser p{};
  p.scan.text = text;
  p.scan.sign = 1;
  p.result = LISTNew();
  if (p.result == nullptr) { OBJ2DError(); return nullptr; }
  // Every non-separator byte starts a token of at least one byte, so each round
  // moves forward until the NUL.
  while (!p.outOfMemory) {
    skipSeparators(p.scan);
    if (atEnd(p.scan)) break;
    readToken(p.scan);
    statement(p);
    if (atEnd(p.scan)) break;
  }
  dropOpen(p);
  if (p.pending != nullptr) SEG2DFree(&p.pending);
  if (p.outOfMemory) OBJ2DFreeParsed(&p.result);
  return p.result;
}
