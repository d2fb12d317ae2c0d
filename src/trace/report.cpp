// The caret line copies the tabs of the source line before the cursor and
// gives one column to every other character as printable shows it (a UTF-8
// sequence is one, and so is each byte of none).
#include "report.h"

namespace trace {

std::string caret_line(std::string_view line, std::size_t start, std::size_t end) {
  std::string caret;
  std::size_t at = 0;
  for (; at < start && at < line.size(); at += std::max<std::size_t>(utf8_length(line, at), 1))
    caret += line[at] == '\t' ? '\t' : ' ';
  caret += '^';
  if (at < line.size()) at += std::max<std::size_t>(utf8_length(line, at), 1);
  for (; at < end && at < line.size(); at += std::max<std::size_t>(utf8_length(line, at), 1))
    caret += line[at] == '\t' ? '\t' : '~';
  return caret;
}

std::string editor_diagnostic(const std::string& file, const source& program, std::size_t run_offset,
                              const std::string& message) {
  place p = program.locate(run_offset);
  std::string_view line = program.line_of(p);
  std::size_t column = p.offset - p.line_start;
  return file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": error: " + message + "\n" +
         printable(line, '\t', 0) + "\n" + caret_line(line, column, column) + "\n";
}

std::string lf_hint(const std::string& file) {
  return "morvel-trace: hint: " + file +
         " has LF line ends; morvel expects CR LF: use --lf, or convert it with sed -i 's/$/\\r/' " + file +
         "\n";
}

}  // namespace trace
