// The statement lines come from a light scan of the tokens: inside a
// function body, the token after `{`, `}`, a `;` outside parentheses, the
// `)` that closes an if, while or for header, `else` or `do` starts a
// statement. A breakpoint only needs the lines where statements can
// start; the run itself decides which of them are reached.
#include "text_map.h"

#include <algorithm>

#include "check/lines.h"
#include "expr.h"

namespace dap {
namespace {

bool is_delimiter(char c) {
  return std::string_view(" !;,+-<>'/*%^=()\t\r", 19).find(c) != std::string_view::npos || c == '\0';
}
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct scan_token {
  std::size_t start;
  std::string text;  // words folded; punctuation as written
  bool word;
};

// The tokens the statement loop would meet, comments and literals passed over.
class scanner {
 public:
  explicit scanner(std::string_view text) : t_(text) {}

  bool next(scan_token& out) {
    for (;;) {
      while (at_ < t_.size() && is_white(t_[at_])) ++at_;
      if (at_ >= t_.size()) return false;
      if (t_.compare(at_, 2, "/*") == 0) {
        std::size_t end = t_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? t_.size() : end + 2;
        continue;
      }
      out.start = at_;
      out.word = false;
      char c = t_[at_];
      if (c == '"') {
        std::size_t end = t_.find_first_of("\"\r", at_ + 1);
        at_ = end == std::string_view::npos ? t_.size() : end + 1;
        out.text = std::string(1, c);
      } else if (c == '\'') {
        at_ += at_ + 2 < t_.size() && t_[at_ + 2] == '\'' ? 3 : 1;
        out.text = std::string(1, c);
      } else if (is_letter(c) || is_digit(c)) {
        while (at_ < t_.size() && !is_delimiter(t_[at_])) ++at_;
        out.text = folded_name(t_.substr(out.start, at_ - out.start));
        out.word = is_letter(c);
      } else {
        out.text = std::string(1, c);
        ++at_;
      }
      return true;
    }
  }

 private:
  std::string_view t_;
  std::size_t at_ = 0;
};

}  // namespace

// The learner's check loads the text by the loader's rules; the adapter
// keeps no copy of them.
std::string loaded_text(std::string_view file_bytes) {
  return morvel::check::Lines(file_bytes, false).loaded();
}

std::string lf_as_crlf(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
    out += bytes[i];
  }
  return out;
}

text_map::text_map(std::string text) : text_(std::move(text)) {
  line_starts_.push_back(0);
  for (std::size_t i = 0; i < text_.size(); ++i) {
    bool cr_lf = text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n';
    if ((text_[i] == '\r' && !cr_lf) || text_[i] == '\n') line_starts_.push_back(i + 1);
  }
  scan();
}

int text_map::line_of(std::size_t offset) const {
  return static_cast<int>(std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) -
                          line_starts_.begin());
}

int text_map::column_of(std::size_t offset) const {
  return static_cast<int>(offset - line_starts_[static_cast<std::size_t>(line_of(offset) - 1)]) + 1;
}

int text_map::statement_line_from(int line) const {
  auto found = statement_lines_.lower_bound(line);
  return found == statement_lines_.end() ? 0 : *found;
}

bool text_map::has_function(std::string_view folded) const {
  return functions_.count(std::string(folded)) != 0;
}

void text_map::scan() {
  scanner tokens(text_);
  scan_token tok, previous{0, "", false};
  int braces = 0, parens = 0;
  bool starts = false, in_header = false;
  while (tokens.next(tok)) {
    if (braces == 0 && tok.text == "(" && previous.word) functions_.insert(previous.text);
    if (tok.text == "{" || tok.text == "}") {
      braces += tok.text == "{" ? 1 : -1;
      starts = braces > 0;
    } else if (braces > 0) {
      if (starts && parens == 0 && tok.text != ";") {
        starts = false;
        if (tok.text != "else") statement_lines_.insert(line_of(tok.start));
        in_header = tok.text == "if" || tok.text == "while" || tok.text == "for";
        starts = tok.text == "else" || tok.text == "do";
      } else if (tok.text == "(") {
        ++parens;
      } else if (tok.text == ")" && parens > 0 && --parens == 0 && in_header) {
        in_header = false;
        starts = true;
      } else if (tok.text == ";" && parens == 0) {
        starts = true;
      }
    }
    previous = tok;
  }
}

}  // namespace dap
