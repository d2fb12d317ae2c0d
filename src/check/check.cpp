// morvel_check (morvel.h): the text loaded as morvel loads it, its outline,
// the findings of the rules and the walk, reported in the order of their
// start. Nothing is run and nothing is shared between calls.
#include <algorithm>
#include <cstring>

#include "big_stack.h"
#include "check/findings.h"
#include "check/lines.h"
#include "check/outline.h"
#include "check/rules.h"
#include "check/walk.h"

#define MORVEL_API extern "C" __attribute__((visibility("default")))

namespace morvel::check {

bool Findings::has(const char* id, std::size_t offset) const {
  return std::any_of(list_.begin(), list_.end(), [&](const Finding& f) {
    return std::strcmp(f.id, id) == 0 && offset >= f.start && (offset < f.end || offset == f.start);
  });
}

namespace {

morvel_position position(const Lines& text, std::size_t offset, bool input) {
  Position p = input ? text.at_input(offset) : text.at_loaded(offset);
  return {p.line, p.column, p.offset};
}

int report(const Lines& text, std::vector<Finding>& findings, morvel_check_callback callback, void* ctx) {
  std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
    std::size_t as = a.input_offsets ? a.start : text.input_offset(a.start);
    std::size_t bs = b.input_offsets ? b.start : text.input_offset(b.start);
    return as < bs;
  });
  int count = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    if (i > 0 && findings[i - 1].start == f.start && std::strcmp(findings[i - 1].id, f.id) == 0) continue;
    morvel_finding out{};
    out.severity = f.severity;
    out.id = f.id;
    out.start = position(text, f.start, f.input_offsets);
    out.end = position(text, f.end, f.input_offsets);
    out.message = f.message.c_str();
    out.interpreter_message = f.interpreter;
    if (f.replaces) {
      out.replacement = f.replacement.c_str();
      out.replace_start = position(text, f.replace_start, f.input_offsets);
      out.replace_end = position(text, f.replace_end, f.input_offsets);
    }
    callback(ctx, &out);
    ++count;
  }
  return count;
}

}  // namespace
}  // namespace morvel::check

MORVEL_API void morvel_check_options_init(morvel_check_options* options) {
  if (!options) return;
  options->size = sizeof *options;
  options->lf = 0;
}

MORVEL_API int morvel_check(const char* text, size_t length, const morvel_check_options* options,
                            morvel_check_callback callback, void* ctx) {
  using namespace morvel::check;
  if (!callback || (!text && length)) return -1;
  morvel_check_options given;
  morvel_check_options_init(&given);
  if (options && options->size >= offsetof(morvel_check_options, lf) + sizeof(int)) given.lf = options->lf;
  std::string_view bytes = length ? std::string_view(text, length) : std::string_view();
  bool lf = given.lf != 0;
  // The walk recurses with the program's nesting: on the stack a run gets,
  // and told how far down it may go.
  return morvel::run_with_big_stack([&](std::uintptr_t stack_floor) {
    Lines lines(bytes, lf);
    Findings findings;
    check_text(lines, findings);
    Outline outline(lines);
    check_program(lines, outline, findings);
    walk_bodies(lines, outline, findings, stack_floor);
    return report(lines, findings.list(), callback, ctx);
  });
}
