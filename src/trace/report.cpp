// The caret line copies the tabs of the source line before the cursor and
// gives one space to every other character as printable shows it (a UTF-8
// sequence is one, and so is each byte of none).
#include "report.h"

namespace trace {

std::string editor_diagnostic(const std::string& file, const source& program, std::size_t run_offset,
                              const std::string& message) {
  place p = program.locate(run_offset);
  std::string_view line = program.line_of(p);
  std::string caret;
  for (std::size_t at = 0; at < p.offset - p.line_start && at < line.size();) {
    caret += line[at] == '\t' ? '\t' : ' ';
    std::size_t length = utf8_length(line, at);
    at += length ? length : 1;
  }
  return file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": error: " + message + "\n" +
         printable(line, '\t', 0) + "\n" + caret + "^\n";
}

std::string lf_hint(const std::string& file) {
  return "morvel-trace: hint: " + file +
         " has LF line ends; morvel expects CR LF: use --lf, or convert it with sed -i 's/$/\\r/' " + file +
         "\n";
}

}  // namespace trace
