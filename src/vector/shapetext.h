// The shape text parser: turns the small shape text language into wire objects.
// A scanner cuts the text into tokens and each token acts on the parser state (open
// object, pending segment, current colour); anything unrecognised is skipped.
#pragma once

struct LIST;

// Returns one entry per closing brace, in text order: the OBJ2D built between the
// braces, or null when no object was open. A missing text gives null.
LIST* OBJ2DParse(const char* text);
