// The shape text parser on small texts: braces and entries, text statements,
// numbers and signs, colours, pending segments across braces, byte classes, long
// words and texts that end in the middle of a statement.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/list.h"
#include "vector/obj2d.h"
#include "vector/seg2d.h"
#include "vector/shapetext.h"
#include "vector/vec2d.h"

namespace {

// Formatted in place: g++ 12 warns (-Wrestrict, wrongly) about "(" + std::string.
std::string point(const VEC2D* v) {
  // The longest result, two values of -2147483648, takes 25 characters and the NUL, so 32 bytes
  // are enough.
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", int(v->x), int(v->y));
  return text;
}

// One entry as {name="..." (x,y)-(x,y) ...}, colours shown only when not black.
std::string describe(const OBJ2D* o) {
  // A closing brace with no open object leaves a null entry in the list, and it has to stay
  // visible in the expected text.
  if (o == nullptr) return "null";
  std::string out = "{";
  const std::pair<const char*, const char*> texts[] = {
      {"name", o->name}, {"version", o->version}, {"author", o->author}, {"type", o->type}};
  for (const auto& [key, value] : texts) {
    // A text that was not set is left out, whereas one set to an empty string would still print as
    // a key with empty quotes.
    if (value == nullptr) continue;
    // A size above 1 means that something already follows the opening brace, so a space is due.
    if (out.size() > 1) out += " ";
    out += std::string(key) + "=\"" + value + "\"";
  }
  for (int32_t i = 0; i < o->segments->count; ++i) {
    const auto* s = static_cast<const SEG2D*>(LISTGet(o->segments, i));
    if (out.size() > 1) out += " ";
    out += point(s->start) + "-" + point(s->end);
    // One coloured end is enough to print both, which keeps a change of colour in mid-segment
    // readable: @000000/0000ff.
    if (s->start->color != 0 || s->end->color != 0) {
      char colours[32];
      std::snprintf(colours, sizeof colours, "@%06x/%06x", s->start->color, s->end->color);
      out += colours;
    }
  }
  return out + "}";
}

// Parses a copy of the text in a buffer of exactly its size, so that a read past
// the NUL is caught by the address checker, and describes the entries.
std::string parse(const std::string& text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  LIST* objects = OBJ2DParse(buffer.get());
  // A null list and an empty list must stay apart: the first gives "no list", the second an empty
  // string.
  if (objects == nullptr) return "no list";
  std::string out;
  for (int32_t i = 0; i < objects->count; ++i) {
    if (i > 0) out += " ";
    out += describe(static_cast<const OBJ2D*>(LISTGet(objects, i)));
  }
  // The list is released after the descriptions are built, since describe reads the texts and
  // segments of its entries.
  OBJ2DFreeParsed(&objects);
  return out;
}

struct Case {
  const char* what;
  std::string text;
  std::string expected;
};

void check(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(parse(cases[i].text), cases[i].expected) << "text: " << cases[i].text;
  }
}

// A brace counts when it starts a word. In "3 4}" the last word is "4}": its leading digit
// completes the segment, but the brace is swallowed, so the object stays open and is dropped at
// the end of the text.
TEST(ShapeText, EntriesFollowClosingBraces) {
  const Case cases[] = {
      {"empty text", "", ""},
      {"empty block", "{ }", "{}"},
      {"stray brace", "}", "null"},
      {"brace runs", "}}{{ }", "null null {}"},
      {"unclosed object is dropped", "{ s 1 2 3 4", ""},
      {"brace inside a word", "{ s 1 2 3 4}", ""},
      {"brace after the word", "{ s 1 2 3 4} }", "{(1,2)-(3,4)}"},
      {"inner brace ignored", "{ s 1 2 3 4 { s 5 6 7 8 }", "{(1,2)-(3,4) (5,6)-(7,8)}"},
      {"comment", "# { s 1 2 3 4 }\n{ }", "{}"},
      {"comment inside a stroke", "{ s 1 2 # 3 4\n 5 6 }", "{(1,2)-(5,6)}"},
  };
  check(cases, std::size(cases));
}

// A name runs to the end of its line, braces and # included, so "{ name x }" does not close its
// object. Before the value, name skips blanks and line feeds but keeps a comma, while version,
// author and type skip commas and semicolons too.
TEST(ShapeText, TextStatementsReadTheRestOfTheLine) {
  const Case cases[] = {
      {"name takes the brace", "{ name x }\n}", "{name=\"x }\"}"},
      {"name leaves the object open", "{ name x }", ""},
      {"later name wins", "{ name a\nname b\n}", "{name=\"b\"}"},
      {"keywords ignore case", "{ NAME a\nName b c\n}", "{name=\"b c\"}"},
      {"name skips blanks only", "{ name , x\n}", "{name=\", x\"}"},
      {"name on the next line", "{ name\n  foo\n}", "{name=\"foo\"}"},
      {"glyph names", "{ name }\n} { name #\n}", "{name=\"}\"} {name=\"#\"}"},
      {"others skip separators", "{ version , 1.0\nAuthor me\ntype; shape\n}",
       "{version=\"1.0\" author=\"me\" type=\"shape\"}"},
      {"outside an object dropped", "name top\nversion 2\nauthor a\n{ }", "{}"},
      {"only whole keywords", "{ names x\n}", "{}"},
  };
  check(cases, std::size(cases));
}

// A half-read segment outlives its object. In "{ s 1 2 } { 3 4 }" the first brace adds an empty
// entry, and the segment goes to the object open when its fourth number arrives; with none open,
// it is lost. Values wrap modulo 2^32, so 4294967297 becomes 1 and 4294967295 becomes -1.
TEST(ShapeText, NumbersFillPendingSegments) {
  const Case cases[] = {
      {"pending across braces", "{ s 1 2 } { 3 4 }", "{} {(1,2)-(3,4)}"},
      {"completed outside an object", "s 1 2 3 4 { }", "{}"},
      {"finished after the brace", "{ s 1 2 } 3 4 { }", "{} {}"},
      {"separators", "{ s 1, 2,3;4 segment 5,6 7,8 }", "{(1,2)-(3,4) (5,6)-(7,8)}"},
      {"segment words", "{ Segment 1 2 3 4 SEGMENT 5 6 7 8 S 9 10 11 12 }",
       "{(1,2)-(3,4) (5,6)-(7,8) (9,10)-(11,12)}"},
      {"second s while pending", "{ s 1 2 s 3 4 }", "{(1,2)-(3,4)}"},
      {"numbers outside a segment", "{ 7 8 s 1 2 3 4 9 }", "{(1,2)-(3,4)}"},
      {"minus signs", "{ s -3, 4, 5, -6 }", "{(-3,4)-(5,-6)}"},
      {"minus waits past hex", "{ s - $ff 3 4 5 6 }", "{(-3,4)-(5,6)}"},
      {"minus used up outside a segment", "{ - 5 s 1 2 3 4 }", "{(1,2)-(3,4)}"},
      {"leading digits", "{ s 12abc 8-3 3 4 }", "{(12,8)-(3,4)}"},
      {"32-bit wrap", "{ s 4294967297 -2147483648 4294967295 4 }",
       "{(1,-2147483648)-(-1,4)}"},
      {"ignored punctuation", "{ \" s = 1 \" 2 3 4 }", "{(1,2)-(3,4)}"},
  };
  check(cases, std::size(cases));
}

// A colour stays current across objects until another armed hex number replaces it. Each end takes
// the colour current when its y is read, so "s 1 2 color $ff 3 4" has a black start and an end of
// 0000ff. In "hello" the h marks hex, e gives 14 and the l stops the reading, hence 00000e.
TEST(ShapeText, ColourWordArmsTheNextHexNumber) {
  const Case cases[] = {
      {"black by default", "{ s 1 2 3 4 }", "{(1,2)-(3,4)}"},
      {"dollar hex across objects", "c $ff0000 { s 1 2 3 4 } { s 5 6 7 8 }",
       "{(1,2)-(3,4)@ff0000/ff0000} {(5,6)-(7,8)@ff0000/ff0000}"},
      {"start and end take the colour when their y is read",
       "{ s 1 2 color $ff 3 4 }", "{(1,2)-(3,4)@000000/0000ff}"},
      {"hex word", "{ color xff00 s 1 2 3 4 }", "{(1,2)-(3,4)@00ff00/00ff00}"},
      {"any h word is hex", "{ Colour hello s 1 2 3 4 }", "{(1,2)-(3,4)@00000e/00000e}"},
      {"dollar without digits is 0", "{ c $ff c $ s 1 2 3 4 }", "{(1,2)-(3,4)}"},
      {"dollar tail stops at a non-hex byte", "{ c $12g3 s 1 2 3 4 }",
       "{(1,2)-(3,4)@000012/000012}"},
      {"hex without a colour word", "{ xff $ff s 1 2 3 4 }", "{(1,2)-(3,4)}"},
      {"decimal does not set the colour", "{ c 255 s 1 2 3 4 }", "{(1,2)-(3,4)}"},
  };
  check(cases, std::size(cases));
}

TEST(ShapeText, BytesAbove127AreBlanks) {
  // The literal is split because a hex escape takes all the hex digits that follow, so "\xFF1"
  // would be read as one escape. Byte 127 separates as well, keeping 1 and 2 from becoming 12.
  const Case cases[] = {
      {"high bytes separate", "{\xC3\xA9s\xFF" "1\x7F" "2 3 4 }", "{(1,2)-(3,4)}"},
      {"high bytes end a name", "{ name \xE2\x80\x94x\n}", "{name=\"x\"}"},
  };
  check(cases, std::size(cases));
}

// A word longer than the token keeps its first 255 bytes and is consumed whole,
// so its tail never acts as a token of its own.
TEST(ShapeText, LongWordsAreCutButConsumedWhole) {
  // At 300 bytes this is longer than the 255 a word keeps, yet the name must come back whole,
  // because a text statement's value is not cut like a word.
  const std::string longName(300, 'n');
  // If the tail were read again, the s would start the segment (1,2)-(3,4), and the brace would
  // close the object early and leave a null entry for the next one. The long number takes its
  // expected value from parsing its first 255 digits, which avoids writing out the wrapped result.
  const Case cases[] = {
      {"tail is not a segment word", "{ " + std::string(255, 'q') + "s 1 2 3 4 }", "{}"},
      {"tail is not a brace", "{ " + std::string(255, 'q') + "} }", "{}"},
      {"long name line kept whole", "{ name " + longName + "\n}",
       "{name=\"" + longName + "\"}"},
      {"long number", "{ s " + std::string(300, '1') + " 2 3 4 }", parse("{ s " +
       std::string(255, '1') + " 2 3 4 }")},
      // The cut falls after exactly 255 bytes: a 5 as the 255th byte counts, as
      // the 256th it is dropped.
      {"number of 255 bytes", "{ s " + std::string(254, '0') + "5 2 3 4 }", "{(5,2)-(3,4)}"},
      {"number of 256 bytes", "{ s " + std::string(255, '0') + "5 2 3 4 }", "{(0,2)-(3,4)}"},
  };
  check(cases, std::size(cases));
}

// Each text stops where the parser would want more. Since parse sizes its buffer exactly, reading
// on past the NUL leaves the allocation. Finished entries survive, while an open object or a
// partial segment adds none.
TEST(ShapeText, TextMayEndInsideAnyStatement) {
  const Case cases[] = {
      {"comment", "{ } #", "{}"},       {"dollar", "{ } c $", "{}"},
      {"name", "{ } { name", "{}"},     {"version", "{ } version", "{}"},
      {"minus", "{ } -", "{}"},         {"half a stroke", "{ } { s 1 2 3", "{}"},
      {"name at the end", "{ name last", ""},
      {"no line feed after the brace", "{ s 1 2 3 4 }", "{(1,2)-(3,4)}"},
  };
  check(cases, std::size(cases));
}

// This calls OBJ2DParse directly because parse takes a std::string, which cannot stand for a null
// pointer.
TEST(ShapeText, MissingTextGivesNoList) { EXPECT_EQ(OBJ2DParse(nullptr), nullptr); }

}  // namespace
