// Breakpoints as the run checks them: by editor line or by function name,
// each with an optional condition and hit count.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "expr.h"

namespace dap {

// "N" or "== N" (the Nth hit), ">= N", "> N", "< N", "<= N", "% N" (every Nth).
class hit_condition {
 public:
  static bool parse(const std::string& text, hit_condition& out, std::string& error);
  bool met(long long hits) const;

 private:
  char op_ = 0;  // 0: none; '=', 'G' (>=), '>', '<', 'L' (<=), '%'
  long long n_ = 0;
};

struct breakpoint {
  int id = 0;
  int line = 0;          // line breakpoints: the verified editor line
  std::string function;  // function breakpoints: the folded name
  bool has_condition = false;
  std::shared_ptr<expression> condition;
  hit_condition hits;
};

struct breakpoint_table {
  std::vector<breakpoint> lines;
  std::vector<breakpoint> functions;
};

}  // namespace dap
