// A C++ host built against the installed package (find_package(morvel)):
// two runs in one process, eight threads at once, a host function, the
// observer's events and view, a failing write and the error stream. Exits
// 0 when every check holds and names each one that does not.
#include <morvel.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

int failures = 0;

// A failed check is counted and the run goes on, so one run names all the failures. The counter is
// a plain int because check is called only from main's own thread.
void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

struct text_sink {
  std::string text;
  std::size_t room = std::string::npos;
  static int write(void* ctx, const char* bytes, std::size_t count) {
    auto* self = static_cast<text_sink*>(ctx);
    // A write is taken whole or refused whole: a refused one appends nothing and leaves room as it
    // was. With room 2, "1 " fits and leaves 0, so the next byte is refused.
    if (count > self->room) return 1;
    self->room -= count;
    self->text.append(bytes, count);
    return 0;
  }
};

// Each call has its own sink on its stack, so runs on different threads share no output. No read
// function is given, so the programs passed here must not read input.
std::string run(const std::string& program, const morvel_options* options, int* status) {
  text_sink out;
  morvel_io io{nullptr, text_sink::write, &out};
  *status = morvel_run_with(program.data(), program.size(), &io, options);
  return out.text;
}

// The loop counter is never assigned before the loop: the result relies on locals starting at 0,
// so n passes print "n ".
const std::string loop_program(int n) {
  return "int main()\r\n{\r\n  int i;\r\n  while (i < " + std::to_string(n) +
         ") {\r\n    i = i + 1;\r\n  }\r\n"
         "  print(i);\r\n}\r\n";
}

// Reads args[0] without looking at the count, so it must stay registered with one parameter.
int twice(void*, const int* args, int, int*) { return 2 * args[0]; }

struct seen {
  std::vector<std::string> events;
  static int observe(void* ctx, const morvel_event* e, const morvel_view* view) {
    auto* self = static_cast<seen*>(ctx);
    morvel_var v;
    std::string line = std::to_string(e->kind) + "@" + std::to_string(e->line);
    if (e->name) line += std::string(" ") + e->name;
    // The view has no count to ask for: the index rises until morvel_view_global returns zero, and
    // v is read only after a nonzero return.
    for (int g = 0; morvel_view_global(view, g, &v); ++g)
      line += std::string(" ") + v.name + "=" + std::to_string(v.value);
    self->events.push_back(line);
    return 0;
  }
};

}  // namespace

int main() {
  int status = -1;
  // The && matters: run must have stored status before it is compared.
  check(run(loop_program(5), nullptr, &status) == "5 " && status == 0, "first run");
  check(run(loop_program(7), nullptr, &status) == "7 " && status == 0, "second run");

  // Sized before the first thread starts, so the vector never reallocates and each thread writes
  // its own element without a lock.
  std::vector<std::string> outputs(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&outputs, i] {
      int st = -1;
      std::string out = run(loop_program(1000 + i), nullptr, &st);
      outputs[i] = st == 0 ? out : "status " + std::to_string(st);
    });
  // The joins must come before outputs is read.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    check(outputs[i] == std::to_string(1000 + i) + " ", "thread output");
    if (outputs[i] != std::to_string(1000 + i) + " ") std::printf("  thread %d: %s\n", i, outputs[i].c_str());
  }

  morvel_options options;
  morvel_options_init(&options);
  // The options hold a pointer to this array, so it must live until the run is over.
  morvel_host_function functions[] = {{"twice", 1, twice, nullptr}};
  options.host_functions = functions;
  options.host_function_count = 1;
  check(run("int main() { print(twice(21)); }", &options, &status) == "42 " && status == 0, "host function");

  morvel_options watch;
  morvel_options_init(&watch);
  seen events;
  watch.observer = seen::observe;
  watch.observer_ctx = &events;
  // Output and status are not checked here, only the events: g shows 0 until f's assignment has
  // run, then 3 in both return events.
  run("int g;\r\nint f() { g = 3; }\r\nint main() {\r\n  f();\r\n}\r\n", &watch, &status);
  // kind@line: main entered, its `{`, the call of f, f entered, its `{`,
  // the assignment, f's return and main's (the lines count the carriage
  // return a position stands on, as error reports do).
  std::vector<std::string> expected = {"1@2 main g=0", "0@2 g=0", "0@3 g=0",   "1@3 f g=0",
                                       "0@1 g=0",      "0@1 g=0", "2@2 f g=3", "2@5 main g=3"};
  check(events.events == expected, "observer events and view");
  if (events.events != expected)
    for (const auto& e : events.events) std::printf("  event %s\n", e.c_str());

  text_sink full;
  full.room = 2;
  morvel_io io{nullptr, text_sink::write, &full};
  const std::string printing = "int main() { print(1); print(2); }";
  check(morvel_run(printing.data(), printing.size(), &io) == 1 && full.text == "1 ", "failing write");

  text_sink errors;
  morvel_options separate;
  morvel_options_init(&separate);
  separate.error_write = text_sink::write;
  separate.error_ctx = &errors;
  check(run("int main() { print(1); x; }", &separate, &status) == "1 " && status == 1 &&
            errors.text == "\nnot a variable in line 0\nmain() { print(1); x;",
        "error stream");
  if (errors.text.find("not a variable") == std::string::npos)
    std::printf("  errors: [%s]\n", errors.text.c_str());

  std::printf("%s\n", failures ? "some checks failed" : "all checks passed");
  return failures ? 1 : 0;
}
