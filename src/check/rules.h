// The findings about the text as a whole and about the program's top
// level (walk.h has those about function bodies).
#pragma once

#include "check/findings.h"
#include "check/lines.h"
#include "check/outline.h"

namespace morvel::check {

// Line ends, the MORVEL_TEXT_MAX cut, a zero byte, // comments, # lines,
// strings and comments left open, tokens too long: what the pre-scan meets
// whatever the program says.
void check_text(const Lines& text, Findings& out);

// main, the functions and globals the pre-scan registers or misses, the
// limits, and text at the top level that never runs.
void check_program(const Lines& text, const Outline& outline, Findings& out);

}  // namespace morvel::check
