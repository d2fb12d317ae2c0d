// What the front ends show as a step of a run: a statement event, unless it
// stands on a block's `{`. The library reports the `{` as a statement of
// its own (the block is entered there), but a reader sees one statement,
// the one that opened the block, so the trace prints it once and the
// debugger stops there once.
//
// SAME RULE in web/step-model.mjs (buildSteps), which cannot include this;
// tests/steps/ holds a program and the steps both must show.
#pragma once

#include <string_view>

#include "morvel.h"

namespace morvel {

inline bool is_step(const morvel_event& event, std::string_view text) {
  return event.kind == MORVEL_EVENT_STATEMENT && !(event.offset < text.size() && text[event.offset] == '{');
}

}  // namespace morvel
