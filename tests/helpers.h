// Test helpers: programs are written with \n and run with CR LF line ends.
#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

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

  explicit string_io(std::string_view in = "") : input(in) {}
  morvel_io io() { return {read, write, this}; }

  static int read(void* ctx) {
    auto* self = static_cast<string_io*>(ctx);
    if (self->read_at == self->input.size()) return -1;
    return static_cast<unsigned char>(self->input[self->read_at++]);
  }
  static int write(void* ctx, const char* bytes, std::size_t count) {
    auto* self = static_cast<string_io*>(ctx);
    if (count > self->write_room) return 1;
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

// Runs the text as it stands (no line-end conversion).
inline result run_raw(std::string_view text, std::string_view input = "",
                      long long max_statements = TEST_MAX_STATEMENTS) {
  save_seed(text, input);
  string_io streams(input);
  morvel_io io = streams.io();
  morvel_options opts;
  morvel_options_init(&opts);
  opts.max_statements = max_statements;
  int status = morvel_run_with(text.data(), text.size(), &io, &opts);
  return {streams.output, status};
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

}  // namespace morvel::test
