// Test helpers for the learner's check: its findings as values, and a
// program with every replacement applied.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "helpers.h"
#include "morvel.h"

namespace morvel::test {

struct found {
  int severity = 0;
  std::string id;
  morvel_position start{}, end{};
  std::string message, interpreter;
  bool replaces = false;
  std::string replacement;
  morvel_position replace_start{}, replace_end{};
};

inline std::vector<found> check_raw(std::string_view text, bool lf = false) {
  std::vector<found> all;
  morvel_check_options options;
  morvel_check_options_init(&options);
  options.lf = lf;
  auto collect = [](void* ctx, const morvel_finding* f) {
    found r;
    r.severity = f->severity;
    r.id = f->id;
    r.start = f->start;
    r.end = f->end;
    r.message = f->message;
    r.interpreter = f->interpreter_message ? f->interpreter_message : "";
    if (f->replacement) {
      r.replaces = true;
      r.replacement = f->replacement;
      r.replace_start = f->replace_start;
      r.replace_end = f->replace_end;
    }
    static_cast<std::vector<found>*>(ctx)->push_back(r);
  };
  int n = morvel_check(text.data(), text.size(), &options, collect, &all);
  if (n != static_cast<int>(all.size())) {
    found mismatch;
    mismatch.id = "count-mismatch";
    all.push_back(mismatch);
  }
  return all;
}

// A program written with \n, checked as a CR LF file.
inline std::vector<found> check(std::string_view program) { return check_raw(crlf(program)); }

// Errors and warnings only: notes do not count against a correct program.
inline std::vector<found> complaints(const std::vector<found>& all) {
  std::vector<found> r;
  for (const found& f : all)
    if (f.severity != MORVEL_SEVERITY_NOTE) r.push_back(f);
  return r;
}

inline std::string describe(const std::vector<found>& all) {
  std::string s;
  for (const found& f : all)
    s += std::to_string(f.start.line) + ":" + std::to_string(f.start.column) + " " + f.id + ": " + f.message +
         "\n";
  return s;
}

// The text with the first replacement applied, again and again, until
// none is left (at most `rounds` times).
inline std::string apply_replacements(std::string text, int rounds = 30) {
  for (int i = 0; i < rounds; ++i) {
    auto all = check_raw(text);
    auto with = std::find_if(all.begin(), all.end(), [](const found& f) { return f.replaces; });
    if (with == all.end()) break;
    text.replace(with->replace_start.offset, with->replace_end.offset - with->replace_start.offset,
                 with->replacement);
  }
  return text;
}

}  // namespace morvel::test
