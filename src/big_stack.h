// Runs the interpreter where its deepest nesting fits: on a big stack that
// the calling thread switches to (kept per calling thread), in the
// sanitizer builds or where no such stack can be had on a thread with a
// big stack, and failing that on the caller's own stack. The work is told the lowest stack address
// it may use, so that the nest guard reports a program too deep for the
// stack it actually got instead of overflowing it. What the work throws is
// thrown again on the calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace morvel {

using stack_work = std::function<int(std::uintptr_t stack_floor)>;

int run_with_big_stack(const stack_work& work);

// The same on the calling thread's stack, whatever its size.
int run_on_this_stack(const stack_work& work);

}  // namespace morvel
