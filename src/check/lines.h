// The text as the learner's check sees it: the bytes it was given, the text
// morvel would load from them (bare LF ends made CR LF when asked, then the
// loader's rules: the MORVEL_TEXT_MAX cut, a Ctrl-Z at the very end dropped, a
// zero byte ending the text), and editor positions for both.
//
// Only the part of the input that the loaded text comes from is copied or
// indexed, so a 10 MB input costs a pass over its bytes and no more memory
// than the loaded text needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "morvel.h"

namespace morvel::check {

constexpr std::size_t LOADED_MAX = MORVEL_TEXT_MAX;  // the loader keeps at most this many bytes

// An editor's place: 1-based line and column (bytes); LF, CR LF and a lone
// CR each end one line. offset is in the bytes given to the check.
struct Position {
  int line = 1;
  int column = 1;
  std::size_t offset = 0;
};

// How the loaded text ends.
enum class TextEnd {
  whole,      // every byte given is loaded (a final Ctrl-Z aside)
  cut,        // the MORVEL_TEXT_MAX limit cut it
  zero_byte,  // a zero byte ended it
};

class Lines {
 public:
  Lines(std::string_view input, bool lf_as_crlf);

  std::string_view input() const { return input_; }
  // The loaded text, terminated by a zero byte as the interpreter's buffer is.
  const std::string& loaded() const { return loaded_; }
  std::size_t size() const { return loaded_.size(); }
  char at(std::size_t offset) const { return offset < loaded_.size() ? loaded_[offset] : 0; }

  TextEnd end_kind() const { return end_; }
  // The input offset where the loaded text stops (the cut or the zero byte).
  std::size_t input_end() const { return input_end_; }
  // The length of the text the loader read from: the input, or the input
  // with its line ends converted.
  std::size_t run_size() const { return run_size_; }
  bool converted() const { return lf_; }

  // Input offset of a loaded offset (an added CR maps to its LF); the end
  // of the loaded text maps to input_end().
  std::size_t input_offset(std::size_t loaded_offset) const;
  // The editor position of a loaded offset, or of an input offset.
  Position at_loaded(std::size_t loaded_offset) const { return at_input(input_offset(loaded_offset)); }
  Position at_input(std::size_t input_offset) const;
  // The editor line (1-based) a loaded offset stands on.
  int line_of(std::size_t loaded_offset) const { return at_loaded(loaded_offset).line; }
  // Loaded offsets of the line holding loaded_offset: its first byte, and
  // where its line end (or the text) starts.
  std::size_t line_start(std::size_t loaded_offset) const;
  std::size_t line_end(std::size_t loaded_offset) const;

 private:
  std::string_view input_;
  bool lf_;
  std::string loaded_;
  std::vector<std::size_t> added_cr_;     // loaded offsets of the CRs the conversion added
  std::vector<std::size_t> line_starts_;  // input offsets, up to input_end_
  TextEnd end_ = TextEnd::whole;
  std::size_t input_end_ = 0;
  std::size_t run_size_ = 0;
};

}  // namespace morvel::check
