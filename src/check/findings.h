// A finding of the learner's check, as the rules make it: places are
// offsets into the loaded text (or into the input, for what lies past the
// loaded text), turned into editor positions at the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "morvel.h"

namespace morvel::check {

// 9999 as "9,999": a number as the messages write it.
inline std::string thousands(std::size_t n) {
  std::string digits = std::to_string(n), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

struct Finding {
  morvel_severity severity = MORVEL_SEVERITY_ERROR;
  const char* id = "";
  std::size_t start = 0, end = 0;  // the cause
  std::string message;
  const char* interpreter = nullptr;  // the interpreter's own report, when it gives one
  bool replaces = false;
  std::size_t replace_start = 0, replace_end = 0;
  std::string replacement;
  bool input_offsets = false;  // start, end and the replaced range are input offsets
};

class Findings {
 public:
  Finding& add(morvel_severity severity, const char* id, std::size_t start, std::size_t end,
               std::string message, const char* interpreter = nullptr) {
    Finding f;
    f.severity = severity;
    f.id = id;
    f.start = start;
    f.end = end < start ? start : end;
    f.message = std::move(message);
    f.interpreter = interpreter;
    list_.push_back(std::move(f));
    return list_.back();
  }
  std::vector<Finding>& list() { return list_; }
  // Whether a finding of this id already covers offset: one cause, one finding.
  bool has(const char* id, std::size_t offset) const;

 private:
  std::vector<Finding> list_;
};

inline void replace(Finding& f, std::size_t start, std::size_t end, std::string text) {
  if (end < start) return;  // no range: nothing to offer
  f.replaces = true;
  f.replace_start = start;
  f.replace_end = end;
  f.replacement = std::move(text);
}

}  // namespace morvel::check

namespace morvel::check::says {
// The interpreter's own reports, word for word (tests compare them with its table).
constexpr const char* syntax = "syntax error";
constexpr const char* no_expression = "no expression present";
constexpr const char* not_variable = "not a variable";
constexpr const char* parameter = "parameter error";
constexpr const char* semicolon = "semicolon expected";
constexpr const char* type = "type specifier expected";
constexpr const char* parentheses = "parentheses expected";
constexpr const char* while_expected = "while expected";
constexpr const char* quote = "closing quote expected";
constexpr const char* too_many_locals = "too many local variables";
constexpr const char* token_too_long = "token too long";
constexpr const char* too_many_globals = "too many global variables";
constexpr const char* too_many_functions = "too many functions";
constexpr const char* no_main = "main() not found.";
}  // namespace morvel::check::says
