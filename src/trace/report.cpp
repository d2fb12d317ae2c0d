// The caret line copies the tabs of the source line before the cursor and
// gives one space to every other character (a UTF-8 sequence is one).
#include "report.h"

namespace trace {

std::string editor_diagnostic(const std::string& file, const source& program, std::size_t run_offset,
                              const std::string& message) {
  place p = program.locate(run_offset);
  std::string_view line = program.line_of(p);
  std::string caret;
  for (char c : line.substr(0, p.offset - p.line_start)) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
    caret += c == '\t' ? '\t' : ' ';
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
