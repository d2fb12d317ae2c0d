// Walks every function body as a C programmer means it (braces nest, C's
// operators are operators) and names each place where morvel's statement
// interpreter and evaluator read it otherwise: both branches of every
// `if`, every loop body once.
#pragma once

#include "check/findings.h"
#include "check/lines.h"
#include "check/outline.h"

namespace morvel::check {

void walk_bodies(const Lines& text, const Outline& outline, Findings& out);

}  // namespace morvel::check
