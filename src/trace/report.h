// What morvel-trace tells on standard error after a run: the editor's form
// of an error report, the notes on why a run stopped, and the LF hint.
#pragma once

#include <string>

#include "source.h"

namespace trace {

// "FILE:LINE:COLUMN: error: MESSAGE", the source line, and a caret under
// the cursor (tabs kept so that it lines up).
std::string editor_diagnostic(const std::string& file, const source& program, std::size_t run_offset,
                              const std::string& message);

// The line under a source line as printable shows it: `^` under the
// character at byte `start` of the line, `~` under the others before byte
// `end` (both cut at the line's end), tabs kept before and within.
std::string caret_line(std::string_view line, std::size_t start, std::size_t end);

std::string lf_hint(const std::string& file);

}  // namespace trace
