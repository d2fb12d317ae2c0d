// The program text as the run gets it, and its places as an editor counts
// them: lines from 1 (LF, CR LF and a lone CR each end a line), columns
// from 1 in bytes. The run's events count carriage returns instead, so
// every place is converted from an offset.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dap {

// The bytes of a program file as the loader keeps them: the first
// MORVEL_TEXT_MAX, a Ctrl-Z as the last byte dropped, the text ended at a
// zero byte.
std::string loaded_text(std::string_view file_bytes);
// Bare LF ends made CR LF, as the file would run once converted.
std::string lf_as_crlf(std::string_view bytes);

class text_map {
 public:
  text_map() = default;
  explicit text_map(std::string text);

  const std::string& text() const { return text_; }
  int line_of(std::size_t offset) const;    // 1-based editor line
  int column_of(std::size_t offset) const;  // 1-based, in bytes
  int line_count() const { return static_cast<int>(line_starts_.size()); }
  // The first line at or after `line` where a statement starts, or 0.
  int statement_line_from(int line) const;
  bool has_function(std::string_view folded_name) const;
  const std::set<std::string>& functions() const { return functions_; }

 private:
  void scan();

  std::string text_;
  std::vector<std::size_t> line_starts_;
  std::set<int> statement_lines_;
  std::set<std::string> functions_;
};

}  // namespace dap
