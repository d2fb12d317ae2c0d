// The public entry points as a host meets them: streams, options, host
// functions, the observer and its view, many runs and bad arguments.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "big_stack.h"
#include "helpers.h"

namespace morvel::test {
namespace {

struct host_run {
  string_io streams;
  std::string errors;
  morvel_options options;
  int status = -1;

  explicit host_run(std::string_view input = "") : streams(input) { morvel_options_init(&options); }
  host_run& go(std::string_view program) {
    std::string text = crlf(program);
    morvel_io io = streams.io();
    status = morvel_run_with(text.data(), text.size(), &io, &options);
    return *this;
  }
};

int append_error(void* ctx, const char* bytes, std::size_t count) {
  static_cast<std::string*>(ctx)->append(bytes, count);
  return 0;
}

TEST(Api, RunsAreIndependent) {
  const std::string counter = crlf("int n;\nint main() { n = n + getnum(); print(n); }\n");
  for (int i = 0; i < 2; ++i) {
    string_io streams("5\n");
    morvel_io io = streams.io();
    EXPECT_EQ(morvel_run(counter.data(), counter.size(), &io), 0);
    EXPECT_EQ(streams.output, "5 ");  // no global left over from the run before
  }
}

TEST(Api, ThreadsRunAtOnceWithTheirOwnResults) {
  auto program = [](int i) {
    return crlf(
        "int sum(int n) { int s; while (n) { s = s + n; n = n - 1; } return s; }\nint main() { print(sum(" +
        std::to_string(1000 + i) + ")); print(" + std::to_string(i) + "); }\n");
  };
  std::vector<std::string> alone(8), together(8);
  for (int i = 0; i < 8; ++i) alone[i] = run_raw(program(i)).out;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int pass = 0; pass < 3; ++pass) together[i] = run_raw(program(i)).out;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(together, alone);
  EXPECT_EQ(alone[0], "500500 0 ");
}

TEST(Api, RunsInTwoThreadsProceedAtOnce) {
  // Each run's observer waits, at its first event, for the other run to
  // reach its own: runs made one after another would both wait in vain.
  static std::atomic<int> arrived{0};
  arrived = 0;
  auto observer = [](void* met, const morvel_event*, const morvel_view*) -> int {
    if (*static_cast<bool*>(met)) return 0;
    ++arrived;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only against a hang
    while (arrived < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    *static_cast<bool*>(met) = arrived == 2;
    return 0;
  };
  bool met[2] = {false, false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      host_run r;
      r.options.observer = observer;
      r.options.observer_ctx = &met[i];
      r.go("int main() { print(1); }\n");
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(met[0] && met[1]);
}

TEST(Api, ErrorStreamTakesTheReportsOnly) {
  host_run r;
  r.options.error_write = append_error;
  r.options.error_ctx = &r.errors;
  r.go("int main() { print(1); x = 2; }\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.streams.output, "1 ");
  EXPECT_EQ(r.errors, report("not a variable", 0, "main() { print(1); x "));
  host_run none;
  none.options.error_write = append_error;
  none.options.error_ctx = &none.errors;
  none.go("int f() { }\n");
  EXPECT_EQ(none.errors, "main() not found.\n");
  EXPECT_EQ(none.streams.output, "");
}

TEST(Api, FailedWriteEndsTheRun) {
  host_run r;
  r.streams.write_room = 4;
  r.go("int main() { print(1); print(2); print(3); puts(\"never\"); }\n");
  EXPECT_EQ(r.status, MORVEL_EXIT_FAILURE);
  EXPECT_EQ(r.streams.output, "1 2 ");
}

TEST(Api, WorkBoundCountsStatements) {
  // A statement step is each token the statement loop starts from: main's
  // `{`, the declaration, the assignment and its `;` come first, then five
  // a pass: the `while`, the `{`, the print, its `;` and the `}`.
  host_run r;
  r.options.max_statements = 4 + 5 * 4;
  r.go("int main() { int i; i = 0; while (1) { print(i = i + 1); } }\n");
  EXPECT_EQ(r.status, MORVEL_EXIT_WORK_LIMIT);
  EXPECT_EQ(r.streams.output, "1 2 3 4 ");
  // A loop with an empty body is bounded too.
  host_run empty;
  empty.options.max_statements = 1000;
  EXPECT_EQ(empty.go("int main() { while (1) { } }\n").status, MORVEL_EXIT_WORK_LIMIT);
}

TEST(Api, InterruptEndsTheRunWithItsValue) {
  static volatile sig_atomic_t flag = 0;
  // stop() sets the flag as a signal handler would; the loop's next pass ends the run.
  const morvel_host_function stop[] = {{"stop", 0,
                                        [](void*, const int*, int, int*) {
                                          flag = 130;
                                          return 0;
                                        },
                                        nullptr}};
  for (const char* loop : {"while (1) {", "for (i = 0; 1; i = i) {", "do {"}) {
    SCOPED_TRACE(loop);
    flag = 0;
    host_run r;
    r.options.interrupt = &flag;
    r.options.host_functions = stop;
    r.options.host_function_count = 1;
    std::string end = std::string(loop) == "do {" ? "} while (1);" : "}";
    r.go("int main() { int i; " + std::string(loop) + " n = n + 1; print(n); if (n == 3) { stop(); } " + end +
         " }\nint n;\n");
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.streams.output, "1 2 3 ");
  }
  // A recursion without a loop ends at its next call.
  flag = 0;
  host_run r;
  r.options.interrupt = &flag;
  r.options.host_functions = stop;
  r.options.host_function_count = 1;
  r.go("int f(int n) { print(n); if (n == 2) { stop(); } f(n + 1); }\nint main() { f(1); }\n");
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.streams.output, "1 2 ");
}

// The flag is polled at loop passes and calls only, as documented: raised in
// straight-line code it lets the statements up to the next call run, and a
// run that ends first still returns it, whatever its own ending.
TEST(Api, InterruptRaisedInStraightLineCodeIsNotLost) {
  static volatile sig_atomic_t flag = 0;
  const morvel_host_function stop[] = {{"stop", 0,
                                        [](void*, const int*, int, int*) {
                                          flag = 143;
                                          return 0;
                                        },
                                        nullptr}};
  struct {
    const char* program;
    const char* output;
  } cases[] = {
      {"int main() { stop(); print(1); print(2); }\n", "1 2 "},
      {"int main() { print(1); stop(); g(); print(2); }\nint g() { print(3); }\n", "1 "},
      {"int main() { print(1); return stop(); }\n", "1 "},
      {"int main() { stop(); print(1); end; }\n", "1 "},
      {"int main() { stop(); print(1); x = 1; }\n", "1 "},  // an error report after it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    flag = 0;
    host_run r;
    r.options.interrupt = &flag;
    r.options.host_functions = stop;
    r.options.host_function_count = 1;
    r.options.error_write = append_error;
    r.options.error_ctx = &r.errors;
    r.go(c.program);
    EXPECT_EQ(r.status, 143);
    EXPECT_EQ(r.streams.output, c.output);
  }
}

// An allocation that fails anywhere in a run, on whichever stack it runs,
// ends it with its own status, the output written before kept; the host
// decides what to say.
TEST(Api, MemoryRunningOutHasAStatusOfItsOwn) {
  const morvel_host_function exhaust[] = {
      {"exhaust", 0, [](void*, const int*, int, int*) -> int { throw std::bad_alloc(); }, nullptr}};
  host_run r;
  r.options.host_functions = exhaust;
  r.options.host_function_count = 1;
  r.go("int main() { print(1); exhaust(); print(2); }\n");
  EXPECT_EQ(r.status, MORVEL_EXIT_NO_MEMORY);
  EXPECT_EQ(r.streams.output, "1 ");
  // From deep in a recursion, through the observer.
  host_run deep;
  deep.options.observer = [](void*, const morvel_event* event, const morvel_view*) -> int {
    if (event->kind == MORVEL_EVENT_CALL && event->depth == 50) throw std::bad_alloc();
    return 0;
  };
  deep.go("int f(int n) { print(n); f(n + 1); }\nint main() { f(1); }\n");
  EXPECT_EQ(deep.status, MORVEL_EXIT_NO_MEMORY);
  EXPECT_EQ(deep.streams.output.substr(deep.streams.output.size() - 3), "48 ");
}

// ---- Host functions ----

int add_args(void* ctx, const int* args, int count, int* fail) {
  if (ctx) ++*static_cast<int*>(ctx);
  int sum = 0;
  for (int i = 0; i < count; ++i) sum = wrap_add(sum, args[i]);
  if (count && args[0] == 13) *fail = 1;
  return sum;
}

TEST(Api, HostFunctions) {
  int calls = 0;
  const morvel_host_function hosts[] = {{"Add", -1, add_args, &calls}, {"pair", 2, add_args, nullptr}};
  struct {
    std::string program, expected;
    int status;
  } cases[] = {
      {"int main() { print(add(1, 2, 3 * 4)); print(add()); print(ADD(pair(1, 2))); }\n", "15 0 3 ", 0},
      {"int main() { add(5); print(add(1)); }\n", "1 ", 0},  // as a statement too
      // The host function is found before the program's own of that name.
      {"int add(int a) { return 99; }\nint main() { print(add(1)); }\n", "1 ", 0},
      {"int main() { print(pair(1)); }\n", report("parameter error", 0, "in() { print(pair(1))"), 1},
      {"int main() { print(add(1,)); }\n", "1 ", 0},  // an empty argument is 0, as in a call of the program's
      {"int main() { print(add 1); }\n", report("parentheses expected", 0, "main() { print(add 1)"), 1},
      {"int main() { print(1); add(13, 1); print(2); }\n",
       "1 " + report("host function failed", 0, "print(1); add(13, 1);"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    host_run r;
    r.options.host_functions = hosts;
    r.options.host_function_count = 2;
    r.go(c.program);
    EXPECT_EQ(r.streams.output, c.expected);
    EXPECT_EQ(r.status, c.status);
  }
  EXPECT_GT(calls, 0);
}

TEST(Api, UnusableHostFunctionsRunNothing) {
  const morvel_host_function bad[][1] = {{{nullptr, -1, add_args, nullptr}},
                                         {{"", -1, add_args, nullptr}},
                                         {{"2x", -1, add_args, nullptr}},
                                         {{"a-b", -1, add_args, nullptr}},
                                         {{"print", -1, add_args, nullptr}},
                                         {{"while", -1, add_args, nullptr}},
                                         {{"ok", -1, nullptr, nullptr}},
                                         {{"ok", 32, add_args, nullptr}},
                                         {{"abcdefghijklmnopqrstuvwxyz01234", -1, add_args, nullptr}}};
  for (const auto& hosts : bad) {
    SCOPED_TRACE(hosts[0].name ? hosts[0].name : "(null)");
    host_run r;
    r.options.host_functions = hosts;
    r.options.host_function_count = 1;
    EXPECT_EQ(r.go("int main() { print(1); }\n").status, MORVEL_EXIT_BAD_CALL);
    EXPECT_EQ(r.streams.output, "");
  }
  const morvel_host_function twice[] = {{"f", -1, add_args, nullptr}, {"F", 0, add_args, nullptr}};
  host_run r;
  r.options.host_functions = twice;
  r.options.host_function_count = 2;
  EXPECT_EQ(r.go("int main() { }\n").status, MORVEL_EXIT_BAD_CALL);
}

// ---- Bad arguments ----

TEST(Api, BadArgumentsGiveAStatusNotACrash) {
  string_io streams;
  morvel_io io = streams.io();
  const char text[] = "int main() { print(getche()); }";
  EXPECT_EQ(morvel_run(text, sizeof text - 1, nullptr), MORVEL_EXIT_BAD_CALL);
  morvel_io no_write{string_io::read, nullptr, &streams};
  EXPECT_EQ(morvel_run(text, sizeof text - 1, &no_write), MORVEL_EXIT_BAD_CALL);
  EXPECT_EQ(morvel_run(nullptr, 5, &io), MORVEL_EXIT_BAD_CALL);
  EXPECT_EQ(morvel_run(nullptr, 0, &io), MORVEL_EXIT_FAILURE);  // an empty text has no main
  EXPECT_EQ(morvel_run(text, 0, &io), MORVEL_EXIT_FAILURE);
  EXPECT_EQ(streams.output, "main() not found.\nmain() not found.\n");
  streams.output.clear();
  morvel_io no_input{nullptr, string_io::write, &streams};  // reads as the end of input
  EXPECT_EQ(morvel_run(text, sizeof text - 1, &no_input), 0);
  EXPECT_EQ(streams.output, "-1 ");

  morvel_options options;
  morvel_options_init(&options);
  options.size = 0;
  EXPECT_EQ(morvel_run_with(text, sizeof text - 1, &io, &options), MORVEL_EXIT_BAD_CALL);
  options.size = sizeof options;
  options.max_statements = -1;
  EXPECT_EQ(morvel_run_with(text, sizeof text - 1, &io, &options), MORVEL_EXIT_BAD_CALL);
}

TEST(Api, NestingBoundIsTheHostsToLower) {
  auto parens = [](int n) {
    return "int main() { print(" + std::string(n, '(') + "1" + std::string(n, ')') + "); }\n";
  };
  auto run = [&](int max_nesting, int depth) {
    host_run r;
    r.options.max_nesting = max_nesting;
    return r.go(parens(depth));
  };
  // The deepest parentheses that run under a bound: one level each, so the
  // depth follows the bound exactly; past it, the limit's own report.
  auto deepest = [&](int max_nesting) {
    for (int depth = 1;; ++depth) {
      host_run r = run(max_nesting, depth);
      if (r.status == 0) continue;
      EXPECT_EQ(r.status, MORVEL_EXIT_FAILURE);
      EXPECT_NE(r.streams.output.find("\nnesting too deep in line 0\n"), std::string::npos)
          << r.streams.output;
      return depth - 1;
    }
  };
  int at_40 = deepest(40);
  EXPECT_GT(at_40, 30);
  EXPECT_EQ(deepest(80), at_40 + 40);
  // 0 and anything past the build's limit leave the build's limit.
  int deep = std::min(2000, NEST_LIMIT / 2);
  for (int unbounded : {0, NEST_LIMIT, NEST_LIMIT + 1, INT_MAX})
    EXPECT_EQ(run(unbounded, deep).status, 0) << unbounded;
  EXPECT_EQ(run(deep / 2, deep).status, MORVEL_EXIT_FAILURE);
  EXPECT_EQ(run(-1, 1).status, MORVEL_EXIT_BAD_CALL);
}

// The level past the bound is reported where it starts, on whichever
// pass of the text it is reached: the later passes read tokens already
// read, which takes other paths. An assignment's value is a level of its
// own, as is a parenthesis and a call's argument inside the call's level.
TEST(Api, NestingBoundStopsAtTheSameLevelOnEveryPass) {
  struct case_ {
    const char* body;
    const char* quoted;  // the report's text, up to where the level starts
  };
  const case_ cases[] = {
      {"x = 1; f(n + 1);", "int f(int n) { x = 1;"},
      {"x = x * 2 + 1; f(n + 1);", "int f(int n) { x = x "},
      {"x = (n < 2); f(n + 1);", "int f(int n) { x = (n"},
      {"if ((n < 2)) { x = 1; } f(n + 1);", "int f(int n) { if ((n"},
      {"if (n < 1000) { return f(n + 1); }", "int f(int n) { if (n "},
      {"f(n + 1);", "\nint f(int n) { f(n "},
      {"f(n * 2 - n + 1);", "\nint f(int n) { f(n "},
      {"x = (n * 2 - (n)); f(n + 1);", "n) { x = (n * 2 - (n)"},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.body);
    host_run r;
    r.options.max_nesting = 40;
    r.go(std::string("int x;\nint f(int n) { ") + c.body + " }\nint main() { f(0); }\n");
    EXPECT_EQ(r.status, MORVEL_EXIT_FAILURE);
    EXPECT_EQ(r.streams.output, std::string("\nnesting too deep in line 1\n") + c.quoted);
  }
}

// A body that opens with `{ return` counts its level where its `{` is read,
// as any block does, also where a known body runs as its return alone
// (only without an observer): on every bound from the shallowest to past
// the deepest level of the recursion, the two runs stop at the same token.
TEST(Api, NestingBoundThroughABodyThatOpensWithReturn) {
  const std::string program =
      "int g(int n) { if (n < 1) { return 0; } return f(n - 1); }\n"
      "int f(int n) { return g(n) + (n); }\n"
      "int main() { f(1); print(f(12)); }\n";
  for (int bound = 4; bound <= 60; ++bound) {
    SCOPED_TRACE(bound);
    host_run plain, observed;
    plain.options.max_nesting = observed.options.max_nesting = bound;
    observed.options.observer = [](void*, const morvel_event*, const morvel_view*) { return 0; };
    plain.go(program);
    observed.go(program);
    EXPECT_EQ(plain.status, observed.status);
    EXPECT_EQ(plain.streams.output, observed.streams.output);
    // The recursion's deepest level is the 56th: a bound from there on lets it end.
    EXPECT_EQ(plain.streams.output.find("nesting too deep") != std::string::npos, bound < 56);
  }
}

TEST(Api, OptionsFromAnOlderCallerKeepTheDefaultsBeyondTheirSize) {
  // An older caller's struct ended after max_statements: what lies beyond
  // in memory must not be read as its error stream or observer.
  struct {
    morvel_options options;
    char poison[8];
  } old{};
  std::memset(&old, 0xA5, sizeof old);
  old.options.size = offsetof(morvel_options, error_write);
  old.options.max_statements = 0;
  string_io streams;
  morvel_io io = streams.io();
  const char text[] = "int main() { print(7); }";
  EXPECT_EQ(morvel_run_with(text, sizeof text - 1, &io, &old.options), 0);
  EXPECT_EQ(streams.output, "7 ");
  EXPECT_EQ(std::string(morvel_version()), std::to_string(MORVEL_VERSION_MAJOR) + "." +
                                               std::to_string(MORVEL_VERSION_MINOR) + "." +
                                               std::to_string(MORVEL_VERSION_PATCH));
}

// ---- The observer ----

// The events of a run, one line each, with the variables the view shows.
struct recorder {
  std::vector<std::string> lines;
  std::string text;

  static std::string vars(const morvel_view* view) {
    std::string r;
    morvel_var v;
    for (int g = 0; morvel_view_global(view, g, &v); ++g)
      r += std::string(" ") + v.name + "=" + std::to_string(v.value);
    for (int f = 0; f < morvel_view_frame_count(view); ++f) {
      r += std::string(" | ") + morvel_view_frame_name(view, f) + ":";
      for (int l = 0; morvel_view_local(view, f, l, &v); ++l)
        r += std::string(" ") + (*v.name ? v.name : "?") + "=" + std::to_string(v.value);
    }
    return r;
  }

  static int observe(void* ctx, const morvel_event* e, const morvel_view* view) {
    auto* self = static_cast<recorder*>(ctx);
    std::size_t length = 0;
    const char* text = morvel_view_text(view, &length);
    self->text.assign(text, length);
    std::string at = std::to_string(e->line) + "@" + std::to_string(e->depth) + " ";
    switch (e->kind) {
      case MORVEL_EVENT_STATEMENT: {
        std::string_view rest(text + e->offset, length - e->offset);
        at += "stmt " + std::string(rest.substr(0, rest.find('\r')));
        break;
      }
      case MORVEL_EVENT_CALL: {
        at += std::string("call ") + e->name + "(";
        for (int i = 0; i < e->arg_count; ++i) at += (i ? "," : "") + std::to_string(e->args[i]);
        at += ")";
        break;
      }
      case MORVEL_EVENT_RETURN:
        at += std::string("return ") + e->name + " " + std::to_string(e->value);
        break;
      case MORVEL_EVENT_ERROR:
        at += std::string("error ") + e->message + " " + std::to_string(e->value);
        break;
    }
    self->lines.push_back(at + vars(view));
    return 0;
  }
};

TEST(Api, ObserverSeesStatementsCallsReturnsAndErrors) {
  recorder rec;
  host_run r;
  r.options.observer = recorder::observe;
  r.options.observer_ctx = &rec;
  r.go(
      "int g;\nint sq(int n)\n{\n  return n * n;\n}\nint main()\n{\n  int k;\n  k = sq(4);\n  g = k + 1;\n  "
      "nosuch = 1;\n}\n");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> expected = {
      "6@1 call main(0) g=0 | main: ?=0",  // the line after main's `)`, as reports count
      "6@1 stmt { g=0 | main: ?=0",
      "7@1 stmt int k; g=0 | main: ?=0",
      "8@1 stmt k = sq(4); g=0 | main: ?=0 k=0",
      "8@2 call sq(4) g=0 | main: ?=0 k=0 | sq: n=4",
      "2@2 stmt { g=0 | main: ?=0 k=0 | sq: n=4",
      "3@2 stmt return n * n; g=0 | main: ?=0 k=0 | sq: n=4",
      "3@2 return sq 16 g=0 | main: ?=0 k=0 | sq: n=4",
      "9@1 stmt g = k + 1; g=0 | main: ?=0 k=16",
      "10@1 stmt nosuch = 1; g=17 | main: ?=0 k=16",
      "10@1 error not a variable 4 g=17 | main: ?=0 k=16",
  };
  EXPECT_EQ(rec.lines, expected);
}

// A frame entered again is named from the known list, over entries that
// other frames named and typed differently: the view must show this
// frame's own names, and its parameters as int.
TEST(Api, ViewNamesAFrameEnteredAgain) {
  std::vector<std::string> calls;  // at each call, the called frame's entries
  auto observe = [](void* ctx, const morvel_event* e, const morvel_view* view) {
    if (e->kind != MORVEL_EVENT_CALL) return 0;
    std::string line = e->name;
    morvel_var v;
    for (int l = 0; morvel_view_local(view, e->depth - 1, l, &v); ++l)
      line += std::string(" ") + (*v.name ? v.name : "?") + (v.is_char ? ":char" : "") + "=" +
              std::to_string(v.value);
    static_cast<std::vector<std::string>*>(ctx)->push_back(line);
    return 0;
  };
  host_run r;
  r.options.observer = observe;
  r.options.observer_ctx = &calls;
  r.go(
      "int a(int x)\n{\n  return x;\n}\nint b(int y, int z)\n{\n  return y;\n}\n"
      "int c()\n{\n  char k;\n  k = 9;\n  return k;\n}\n"
      "int main()\n{\n  a(1);\n  b(2, 3);\n  c();\n  a(4);\n  b(5, 6);\n  a(7, 8);\n}\n");
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> expected = {"main ?=0", "a x=1",     "b z=3 y=2", "c ?=0",
                                       "a x=4",    "b z=6 y=5", "a ?=8 x=7"};
  EXPECT_EQ(calls, expected);
}

TEST(Api, ObserverCanStopTheRun) {
  host_run r;
  int seen = 0;
  r.options.observer = [](void* ctx, const morvel_event*, const morvel_view*) -> int {
    return ++*static_cast<int*>(ctx) == 5;
  };
  r.options.observer_ctx = &seen;
  r.go("int main() { while (1) { print(1); } }\n");
  EXPECT_EQ(r.status, MORVEL_EXIT_STOPPED);
  EXPECT_EQ(seen, 5);
}

TEST(Api, ViewOutsideItsRangeIsEmpty) {
  morvel_var v{};
  EXPECT_EQ(morvel_view_global(nullptr, 0, &v), 0);
  EXPECT_EQ(morvel_view_frame_count(nullptr), 0);
  EXPECT_EQ(morvel_view_frame_name(nullptr, 0), nullptr);
  EXPECT_EQ(morvel_view_local(nullptr, 0, 0, &v), 0);
  host_run r;
  r.options.observer = [](void*, const morvel_event*, const morvel_view* view) {
    morvel_var out{};
    bool empty = !morvel_view_global(view, -1, &out) && !morvel_view_global(view, 1, &out) &&
                 !morvel_view_local(view, 0, 5, &out) && !morvel_view_local(view, 7, 0, &out) &&
                 !morvel_view_frame_name(view, -1) && morvel_view_local_count(view, 9) == 0;
    return empty ? 0 : 1;
  };
  EXPECT_EQ(r.go("int g;\nint main() { g = 1; }\n").status, 0);
}

// ---- Stack ----

// A thread with a small stack, as a host's own thread may have.
int on_small_stack(std::size_t bytes, const std::string& text, std::string& out) {
  struct job {
    const std::string* text;
    std::string* out;
    int status;
  } j{&text, &out, -1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    auto* jb = static_cast<job*>(arg);
    jb->status = run_on_this_stack([&](std::uintptr_t floor) {
      string_io streams;
      interp_state s(streams.io());
      s.set_text(*jb->text);
      s.stack_floor = floor;
      int status = s.execute();
      *jb->out = streams.output;
      return status;
    });
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, body, &j), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return j.status;
}

TEST(Api, NestingWithinTheLimitIsReportedOnASmallStack) {
  std::string deep = "int f(int n) { return " + std::string(400, '(') + "f(n + 1)" + std::string(400, ')') +
                     "; }\r\nint main() { f(0); }";
  for (std::size_t stack : {std::size_t{512} << 10, std::size_t{2} << 20}) {
    SCOPED_TRACE(stack);
    std::string out;
    EXPECT_EQ(on_small_stack(stack, deep, out), 1);
    EXPECT_EQ(message_of({out, 1}), "nesting too deep");
  }
  std::string shallow = "int x;\r\nint main() { x = (((1))); print(x); }";
  std::string out;
  EXPECT_EQ(on_small_stack(std::size_t{512} << 10, shallow, out), 0);
  EXPECT_EQ(out, "1 ");
}

}  // namespace
}  // namespace morvel::test
