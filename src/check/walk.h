// Walks every function body as a C programmer means it (braces nest, C's
// operators are operators) and names each place where morvel's statement
// interpreter and evaluator read it otherwise: both branches of every
// `if`, every loop body once.
#pragma once

#include <cstdint>

#include "check/findings.h"
#include "check/lines.h"
#include "check/outline.h"

namespace morvel::check {

// stack_floor: the lowest stack address the walk may recurse down to (0:
// no bound); deeper text is left unchecked, with a note.
void walk_bodies(const Lines& text, const Outline& outline, Findings& out, std::uintptr_t stack_floor = 0);

}  // namespace morvel::check
