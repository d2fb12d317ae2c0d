// A breakpoint's hit condition (breakpoints.h): an optional comparison
// (==, =, >=, <=, >, <, or % for every Nth hit) and a whole number; any
// other text is refused with a message the client shows.
#include "breakpoints.h"

#include <cctype>

namespace dap {

bool hit_condition::parse(const std::string& text, hit_condition& out, std::string& error) {
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  skip_space();
  out = hit_condition{};
  if (i == text.size()) return true;  // empty: no condition
  static const char* const forms[] = {"==", ">=", "<=", ">", "<", "%", "="};
  static const char codes[] = {'=', 'G', 'L', '>', '<', '%', '='};
  out.op_ = '=';
  for (int f = 0; f < 7; ++f) {
    std::string form = forms[f];
    if (text.compare(i, form.size(), form) == 0) {
      out.op_ = codes[f];
      i += form.size();
      break;
    }
  }
  skip_space();
  std::size_t digits = i;
  long long n = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 1000000000000LL)
    n = n * 10 + (text[i++] - '0');
  skip_space();
  if (i == digits || i != text.size() || (out.op_ == '%' && n == 0)) {
    error = "a hit count is a number, optionally after ==, >=, >, <, <= or %: \"" + text + "\"";
    return false;
  }
  out.n_ = n;
  return true;
}

bool hit_condition::met(long long hits) const {
  switch (op_) {
    case 0: return true;
    case '=': return hits == n_;
    case 'G': return hits >= n_;
    case '>': return hits > n_;
    case '<': return hits < n_;
    case 'L': return hits <= n_;
    default: return hits % n_ == 0;
  }
}

}  // namespace dap
