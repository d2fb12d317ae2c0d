// Test helpers: programs are written with \n and run with CR LF line ends.
#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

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

// Bound on the work of one test run, so that a fault cannot hang the suite.
constexpr long long TEST_MAX_TOKENS = 50'000'000;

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
                      long long max_tokens = TEST_MAX_TOKENS) {
  save_seed(text, input);
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  run_options opts;
  opts.max_tokens = max_tokens;
  int status = run_source(text, in, out, opts);
  return {out.str(), status};
}

// Runs a program written with \n line ends as a CR LF file.
inline result run(std::string_view program, std::string_view input = "",
                  long long max_tokens = TEST_MAX_TOKENS) {
  return run_raw(crlf(program), input, max_tokens);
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
