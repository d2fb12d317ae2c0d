// Changing a paused run's variables through the view: the program reads
// the new value, in the frame it was written to, and only there.
#include <gtest/gtest.h>

#include <string>

#include "helpers.h"

namespace {

using morvel::test::crlf;

struct change {
  int at_statement;  // 1-based count of STATEMENT events
  bool global;
  int frame, index, value;
  int result = -1;  // what the setter returned
  long seen = 0;
};

int apply(void* ctx, const morvel_event* e, const morvel_view* view) {
  auto* c = static_cast<change*>(ctx);
  if (e->kind != MORVEL_EVENT_STATEMENT || ++c->seen != c->at_statement) return 0;
  morvel_view* writable = morvel_view_writable(view);
  c->result = c->global ? morvel_view_set_global(writable, c->index, c->value)
                        : morvel_view_set_local(writable, c->frame, c->index, c->value);
  return 0;
}

int write_to(void* ctx, const char* bytes, size_t count) {
  static_cast<std::string*>(ctx)->append(bytes, count);
  return 0;
}

std::string run(const std::string& program, change& c) {
  std::string text = crlf(program), out;
  morvel_io io{nullptr, write_to, &out};
  morvel_options options;
  morvel_options_init(&options);
  options.observer = apply;
  options.observer_ctx = &c;
  int status = morvel_run_with(text.data(), text.size(), &io, &options);
  return out + "[" + std::to_string(status) + "]";
}

// Statements: 1 main's `{`, 2 `int i;`, 3 `while`, 4 the loop's `{`, 5 `show(i);`,
// 6 show's `{`, 7 its `print(a);`, ...
const char* loop =
    "int g;\n"
    "int show(int a) { print(a); print(g); return 0; }\n"
    "int main()\n{\n  int i;\n  while (i < 3) {\n    show(i);\n    i = i + 1;\n  }\n  return 0;\n}\n";

TEST(ViewWrite, LocalsAndGlobalsChangeTheRun) {
  struct row {
    change c;
    const char* out;
  } rows[] = {
      {{3, false, 0, 1, 2}, "2 0 [0]"},          // main's i (after main's own argument) before the loop
      {{3, true, 0, 0, 7}, "0 7 1 7 2 7 [0]"},   // g
      {{3, false, 0, 1, 5}, "[0]"},              // the loop never runs
      {{7, false, 1, 0, 9}, "9 0 1 0 2 0 [0]"},  // show's parameter a, before its first call prints it
      {{7, false, 0, 1, 2}, "0 0 [0]"},          // main's i from within show: the caller's frame
  };
  for (row& r : rows) {
    EXPECT_EQ(run(loop, r.c), r.out) << r.c.at_statement;
    EXPECT_EQ(r.c.result, 1);
  }
}

TEST(ViewWrite, OutOfRangeChangesNothing) {
  change cases[] = {{3, false, 0, 2, 1},  {3, false, 1, 0, 1}, {3, false, -1, 0, 1},
                    {3, false, 0, -1, 1}, {3, true, 0, 1, 1},  {3, true, 0, -1, 1}};
  for (change& c : cases) {
    EXPECT_EQ(run(loop, c), "0 0 1 0 2 0 [0]");
    EXPECT_EQ(c.result, 0);
  }
  EXPECT_EQ(morvel_view_set_global(nullptr, 0, 1), 0);
  EXPECT_EQ(morvel_view_set_local(nullptr, 0, 0, 1), 0);
  EXPECT_EQ(morvel_view_writable(nullptr), nullptr);
}

}  // namespace
