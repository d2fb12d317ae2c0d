// The learner's check as morvel-trace shows it: each finding in full for
// --check (a compiler's form, with the source line, a caret under its range
// and what to write instead), in one line before a trace, and the finding
// that probably caused a run's error.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "morvel.h"
#include "source.h"

namespace trace {

struct finding {
  morvel_severity severity;
  std::string id;
  std::size_t start, end;  // the cause, in the file's bytes
  int line, column;        // start's, as an editor counts them
  std::string message;
  std::string interpreter;  // the interpreter's own report; "" when none
  bool replaces;
  std::size_t replace_start, replace_end;  // in the file's bytes
  std::string replacement;
};

// morvel_check over the file's bytes, in the order of the findings' start.
std::vector<finding> check_text(const std::string& file_bytes, bool lf);

// "FILE:LINE:COLUMN: SEVERITY: MESSAGE [ID]" and a line end; without the
// severity, "FILE:LINE:COLUMN: MESSAGE [ID]".
std::string finding_line(const std::string& file, const finding& f, bool with_severity = true);
// finding_line, the source line, the caret line, and when there is one
// "  write instead: ..." and "  morvel reports: ...". `text` holds the
// bytes the check was given.
std::string finding_in_full(const std::string& file, const source& text, const finding& f);
// "2 errors, 1 warning, 0 notes".
std::string finding_counts(const std::vector<finding>& all);
bool has_error_or_warning(const std::vector<finding>& all);

// The finding that probably made a run fail with `message` at file offset
// `at`: of the errors at or before it, the last one whose interpreter's
// report is that message, else the last one; else the first error after it
// that gives that report. With `at` npos (a failure with no place) only one
// that gives the report. When no error fits, the same among the warnings;
// nullptr when nothing fits.
const finding* probable_cause(const std::vector<finding>& all, std::size_t at, const std::string& message);

}  // namespace trace
