// The program text twice: as the run gets it (bare LF ends made CR LF with
// --lf) and as the file holds it, so that every place the run reports is
// shown at the file's own line and column, counted as an editor does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trace {

struct place {
  int line;                // 1-based; LF, CR LF and a lone CR each end a line
  int column;              // 1-based, in bytes
  std::size_t line_start;  // in the file's bytes
  std::size_t line_end;    // where its line end (or the text) starts
  std::size_t offset;      // in the file's bytes
};

class source {
 public:
  source(std::string file_bytes, bool lf_as_crlf);

  const std::string& run_text() const { return run_; }
  const std::string& file_text() const { return file_; }
  // A place of the run's text (an offset of the loaded program).
  place locate(std::size_t run_offset) const;
  // A place of the file's bytes (the learner's check reports those).
  place locate_file(std::size_t offset) const;
  std::string_view line_of(const place& p) const;
  // From the first blank-free byte at or after the place to the last one
  // of its line: a statement's text. Costs the same on any line.
  std::string_view text_from(const place& p) const;
  // Line feeds but no carriage return in what the loader keeps.
  bool lf_without_cr() const;

 private:
  std::size_t file_offset(std::size_t run_offset) const;
  void index_lines();

  std::string file_;
  std::string run_;
  std::vector<std::size_t> inserted_cr_;  // run offsets of the CRs --lf added
  std::vector<std::size_t> line_starts_;  // file offsets
  std::vector<std::size_t> line_ends_;    // where each line's end (or a zero byte) stands
  std::vector<std::size_t> text_ends_;    // past each line's last byte that is no blank
  std::vector<std::size_t> visible_;      // the first byte at or after each that is no blank
};

// The bytes of the character at text[at] as the trace shows it: a whole
// UTF-8 sequence, else 0 (the byte alone, shown as '?').
std::size_t utf8_length(std::string_view text, std::size_t at);

// A line of the program made safe for a terminal: control bytes and bytes
// of no UTF-8 sequence as '?', a tab as `tab`; at most `limit` characters
// (0: no limit), then "...".
std::string printable(std::string_view text, char tab, std::size_t limit);

}  // namespace trace
