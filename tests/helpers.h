// Test helpers: programs are written with \n and run with CR LF line ends.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "interp.h"
#include "morvel.h"

namespace morvel::test {

inline std::string crlf(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

struct result {
  std::string out;
  int status;
  bool operator==(const result&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const result& r) {
  return os << "{status " << r.status << ", out \"" << r.out << "\"}";
}

// Streams over strings for in-process runs: the input is read from
// `input`, and what the run writes is appended to `output`, until
// `write_room` bytes have been taken; after that every write fails.
struct string_io {
  std::string input;
  std::size_t read_at = 0;
  std::string output;
  std::size_t write_room = std::string::npos;
  bool refused = false;  // a write past write_room was made

  explicit string_io(std::string_view in = "") : input(in) {}
  morvel_io io() { return {read, write, this}; }

  static int read(void* ctx) {
    auto* self = static_cast<string_io*>(ctx);
    if (self->read_at == self->input.size()) return -1;
    return static_cast<unsigned char>(self->input[self->read_at++]);
  }
  static int write(void* ctx, const char* bytes, std::size_t count) {
    auto* self = static_cast<string_io*>(ctx);
    if (count > self->write_room) {
      self->refused = true;
      return 1;
    }
    self->write_room -= count;
    self->output.append(bytes, count);
    return 0;
  }
};

// Bound on the work of one test run, so that a fault cannot hang the suite.
constexpr long long TEST_MAX_STATEMENTS = 20'000'000;

// With MORVEL_SEED_DIR set, every program a test runs is also written
// there, with its input, as a seed for the fuzzer.
inline void save_seed(std::string_view text, std::string_view input) {
  const char* dir = std::getenv("MORVEL_SEED_DIR");
  if (!dir) return;
  std::string seed(text);
  if (!input.empty()) seed.append(std::string_view("\0\0", 2)).append(input);
  std::ofstream(std::string(dir) + "/test_" + std::to_string(std::hash<std::string>{}(seed)),
                std::ios::binary)
      << seed;
}

// The status of a run that its watchdog interrupted (no status of a run's own).
constexpr int GUARD_STATUS = 99;

// Once a watchdog has cut a run that should have ended, the suite has
// failed: later watchdogs wait less, so that a fault that makes every run
// endless does not hold the suite for minutes.
inline std::atomic<bool> guard_reached{false};

// Raises *flag to GUARD_STATUS once `after` has passed, unless destroyed first.
class watchdog {
 public:
  watchdog(volatile sig_atomic_t* flag, std::chrono::steady_clock::duration after)
      : thread_([this, flag, after] {
          std::unique_lock lock(mutex_);
          if (!stopped_.wait_for(lock, after, [this] { return done_; })) *flag = GUARD_STATUS;
        }) {}
  ~watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    stopped_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the others are made
};

// A statement bound or an observer turns the statement loop's and the
// evaluator's fast paths off (the `while` repeated in its block, the `;`
// skipped after an expression, the `if` whose next token is not read
// again). A watched run has both; an unwatched run has neither, and a
// watchdog instead of the bound.
struct run_mode {
  long long max_statements = 0;
  bool observed = false;
  std::chrono::steady_clock::duration guard{};
  std::size_t write_room = std::string::npos;
};

struct run_record {
  result r;
  bool refused;  // a write past write_room was made
};

inline run_record run_in(std::string_view text, std::string_view input, const run_mode& mode) {
  string_io streams(input);
  streams.write_room = mode.write_room;
  morvel_io io = streams.io();
  morvel_options opts;
  morvel_options_init(&opts);
  opts.max_statements = mode.max_statements;
  if (mode.observed) opts.observer = [](void*, const morvel_event*, const morvel_view*) { return 0; };
  volatile sig_atomic_t flag = 0;
  std::optional<watchdog> guard;
  if (mode.max_statements == 0) {
    opts.interrupt = &flag;
    guard.emplace(&flag, mode.guard);
  }
  int status = morvel_run_with(text.data(), text.size(), &io, &opts);
  guard.reset();
  return {{streams.output, status}, streams.refused};
}

// Runs the text as it stands (no line-end conversion), watched and
// unwatched, and returns the watched run's result. The unwatched run must
// give the same result: its watchdog waits 10 s and 20 times as long as the
// watched run took, which only a run that no longer ends reaches. A watched
// run that reached its bound is endless or long; the unwatched run is then
// cut after about as long (or by a refused write) and must have written
// what the watched one wrote, up to where the shorter one stopped, or, when
// it ended on its own, all of it and more.
inline result run_raw(std::string_view text, std::string_view input = "",
                      long long max_statements = TEST_MAX_STATEMENTS) {
  using namespace std::chrono;
  save_seed(text, input);
  auto start = steady_clock::now();
  run_record watched = run_in(text, input, {.max_statements = max_statements, .observed = true});
  auto took = steady_clock::now() - start;
  if (watched.r.status != MORVEL_EXIT_WORK_LIMIT) {
    // An unwatched run that no longer ends is cut by its watchdog or a
    // refused write (else an endless print would fill the memory).
    auto wait = (guard_reached ? milliseconds(100) : milliseconds(10'000)) + 20 * took;
    run_record unwatched =
        run_in(text, input, {.guard = wait, .write_room = watched.r.out.size() + (1 << 20)});
    if (unwatched.r.status == GUARD_STATUS) guard_reached = true;
    EXPECT_EQ(unwatched.r, watched.r) << "without a statement bound or an observer";
    return watched.r;
  }
  const std::string& bounded = watched.r.out;
  run_record unwatched = run_in(text, input,
                                {.guard = std::max<steady_clock::duration>(took, milliseconds(1)),
                                 .write_room = bounded.size() + (1 << 20)});
  const std::string& unbounded = unwatched.r.out;
  bool cut = unwatched.r.status == GUARD_STATUS || unwatched.refused;
  if (cut)
    EXPECT_TRUE(unbounded.starts_with(bounded) || bounded.starts_with(unbounded))
        << "without a bound or an observer, cut: \"" << unbounded.substr(0, 200) << "\"";
  else
    EXPECT_TRUE(unbounded.starts_with(bounded) && unwatched.r.status != MORVEL_EXIT_WORK_LIMIT)
        << "without a bound or an observer: " << unwatched.r;
  return watched.r;
}

// Runs a program written with \n line ends as a CR LF file.
inline result run(std::string_view program, std::string_view input = "",
                  long long max_statements = TEST_MAX_STATEMENTS) {
  return run_raw(crlf(program), input, max_statements);
}

// Runs the statements as the body of main.
inline result run_main(std::string_view body, std::string_view input = "") {
  return run("int main() {\n" + std::string(body) + "\n}\n", input);
}

// An error report as the reporter writes it.
inline std::string report(std::string_view message, int line, std::string_view piece) {
  std::string r(1, '\n');
  r.append(message).append(" in line ").append(std::to_string(line)).append(1, '\n').append(piece);
  return r;
}

}  // namespace morvel::test

namespace morvel::test {

// The message of an error report, or "" when the output holds none.
inline std::string message_of(const result& r) {
  auto at = r.out.rfind(" in line ");
  if (r.status != 1 || at == std::string::npos) return "";
  auto start = r.out.rfind('\n', at);
  return r.out.substr(start + 1, at - start - 1);
}

// What a run shows in a table of cases: its output when it succeeds, or
// "error: <message>" when it reports.
inline std::string outcome(const result& r) {
  if (r.status == 0) return r.out;
  std::string m = message_of(r);
  return m.empty() ? "status " + std::to_string(r.status) + ": " + r.out : "error: " + m;
}

// A table of whole programs and the outcome each must have.
struct program_case {
  std::string program, expected;
};

inline void expect_outcomes(const std::vector<program_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(outcome(run(c.program)), c.expected);
  }
}

}  // namespace morvel::test
