// Runs the interpreter on a thread whose stack holds the deepest nesting
// that the nest guard allows, also in instrumented builds.
#pragma once

#include <functional>

namespace morvel {

int run_with_big_stack(const std::function<int()>& work);

}  // namespace morvel
