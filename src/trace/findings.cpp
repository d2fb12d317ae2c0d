// A line longer than a screen is shown as a window around the finding, so
// that a report costs the same on any line: a one-line text of a megabyte
// with a thousand findings must not print a gigabyte. What to write instead
// is shown as the lines it touches will read, since the replacement alone
// (a space inserted after `else`) says little.
#include "findings.h"

#include <algorithm>

#include "big_stack.h"
#include "report.h"

namespace trace {
namespace {

constexpr std::size_t WHOLE_LINE_BYTES = 240;  // longer lines are shown as a window
constexpr std::size_t WINDOW_BEFORE = 60;      // bytes shown before the place
constexpr std::size_t WINDOW_CHARACTERS = 160;
constexpr std::size_t REWRITTEN_LINES = 8;  // of a replacement that spans lines

void collect(void* ctx, const morvel_finding* f) {
  finding out{f->severity,
              f->id,
              f->start.offset,
              std::max(f->end.offset, f->start.offset),
              f->start.line,
              f->start.column,
              f->message,
              f->interpreter_message ? f->interpreter_message : "",
              f->replacement != nullptr,
              f->replace_start.offset,
              std::max(f->replace_end.offset, f->replace_start.offset),
              f->replacement ? f->replacement : ""};
  static_cast<std::vector<finding>*>(ctx)->push_back(std::move(out));
}

const char* severity_name(morvel_severity severity) {
  switch (severity) {
    case MORVEL_SEVERITY_ERROR: return "error";
    case MORVEL_SEVERITY_WARNING: return "warning";
    case MORVEL_SEVERITY_NOTE: break;
  }
  return "note";
}

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t next_character(std::string_view s, std::size_t at) {
  return at + std::max<std::size_t>(utf8_length(s, at), 1);
}

// The bytes [from, to) of a line that are shown. A window starts on a byte
// that is no continuation byte: the characters from there on are those
// counted from the line's start.
struct window {
  std::size_t from, to;
};

window window_around(std::string_view line, std::size_t focus) {
  if (line.size() <= WHOLE_LINE_BYTES) return {0, line.size()};
  focus = std::min(focus, line.size());
  std::size_t from = focus > WINDOW_BEFORE ? focus - WINDOW_BEFORE : 0;
  while (from < focus && is_continuation(line[from])) ++from;
  std::size_t to = from;
  for (std::size_t n = 0; n < WINDOW_CHARACTERS && to < line.size(); ++n) to = next_character(line, to);
  return {from, std::max(to, focus)};
}

std::string shown(std::string_view line, window w) {
  return (w.from ? "..." : "") + printable(line.substr(w.from, w.to - w.from), '\t', 0) +
         (w.to < line.size() ? "..." : "");
}

std::string source_and_caret(const source& text, const finding& f) {
  place p = text.locate_file(f.start);
  std::string_view line = text.line_of(p);
  std::size_t start = p.offset - p.line_start;
  std::size_t end = start + (f.end - f.start);
  window w = window_around(line, start);
  start = std::min(start, w.to);
  std::string_view part = line.substr(w.from, w.to - w.from);
  return shown(line, w) + "\n" + (w.from ? "   " : "") + caret_line(part, start - w.from, end - w.from) +
         "\n";
}

std::string without_cr(std::string_view s) {
  std::string kept;
  for (char c : s)
    if (c != '\r') kept += c;
  return kept;
}

// Split at LF, CR LF and a lone CR; nothing after a final line end.
std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = std::min(s.find_first_of("\r\n", start), s.size());
    lines.push_back(s.substr(start, end - start));
    start = end + (s.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view s, std::size_t& focus) {
  std::size_t first = std::min(s.find_first_not_of(" \t"), s.size());
  std::size_t last = s.find_last_not_of(" \t");
  focus = focus > first ? focus - first : 0;
  return s.substr(first, last == s.npos ? 0 : last + 1 - first);
}

std::string rewritten_lines(std::string_view rewritten, std::size_t change) {
  std::vector<std::string_view> lines = lines_of(rewritten);
  if (lines.size() <= 1) {
    std::string_view line = trimmed(lines.empty() ? std::string_view() : lines[0], change);
    if (line.empty()) return "  write instead: nothing (delete the line)\n";
    return "  write instead: " + shown(line, window_around(line, change)) + "\n";
  }
  std::string told = "  write instead:\n";
  for (std::size_t i = 0; i < lines.size() && i < REWRITTEN_LINES; ++i)
    told += shown(lines[i], window_around(lines[i], 0)) + "\n";
  if (lines.size() > REWRITTEN_LINES)
    told += "  ... " + plural(lines.size() - REWRITTEN_LINES, "more line") + "\n";
  return told;
}

// The lines the replaced range touches, as they read once it is replaced.
std::string write_instead(const source& text, const finding& f) {
  std::string_view file = text.file_text();
  std::size_t start = std::min(f.replace_start, file.size());
  std::size_t end = std::clamp(f.replace_end, start, file.size());
  std::size_t from = start == 0 ? 0 : file.find_last_of("\r\n", start - 1);
  from = from == file.npos || start == 0 ? 0 : from + 1;
  std::size_t to = std::min(file.find_first_of("\r\n", end), file.size());
  std::string rewritten =
      std::string(file.substr(from, start - from)) + f.replacement + std::string(file.substr(end, to - end));
  std::string_view original = file.substr(from, to - from);
  if (rewritten != original && without_cr(rewritten) == without_cr(original))
    return "  write instead: the same text, each line ended by CR LF\n";
  return rewritten_lines(rewritten, start - from);
}

}  // namespace

std::vector<finding> check_text(const std::string& file_bytes, bool lf) {
  morvel_check_options options;
  morvel_check_options_init(&options);
  options.lf = lf;
  std::vector<finding> all;
  // The check's walk recurses with the text's nesting, and the command may
  // start on a stack of a few KB: it gets the run's big stack.
  morvel::run_with_big_stack([&](std::uintptr_t) {
    return morvel_check(file_bytes.data(), file_bytes.size(), &options, collect, &all);
  });
  return all;
}

std::string finding_line(const std::string& file, const finding& f, bool with_severity) {
  std::string severity = with_severity ? std::string(severity_name(f.severity)) + ": " : "";
  return file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + severity +
         printable(f.message, ' ', 0) + " [" + f.id + "]\n";
}

std::string finding_in_full(const std::string& file, const source& text, const finding& f) {
  std::string told = finding_line(file, f) + source_and_caret(text, f);
  if (f.replaces) told += write_instead(text, f);
  if (!f.interpreter.empty()) told += "  morvel reports: " + printable(f.interpreter, ' ', 0) + "\n";
  return told;
}

std::string finding_counts(const std::vector<finding>& all) {
  std::size_t counts[3] = {0, 0, 0};
  for (const finding& f : all)
    ++counts[f.severity == MORVEL_SEVERITY_ERROR ? 0 : f.severity == MORVEL_SEVERITY_WARNING ? 1 : 2];
  return plural(counts[0], "error") + ", " + plural(counts[1], "warning") + ", " + plural(counts[2], "note");
}

bool has_error_or_warning(const std::vector<finding>& all) {
  return std::any_of(all.begin(), all.end(),
                     [](const finding& f) { return f.severity != MORVEL_SEVERITY_NOTE; });
}

namespace {

// The interpreter stops where its reading of the cause goes wrong, so the
// cause lies at or before that place: the nearest such finding, one that
// names the same report first. One after it must name that report, else a
// finding the check made about something else would be blamed.
const finding* cause_of_severity(const std::vector<finding>& all, morvel_severity severity, std::size_t at,
                                 const std::string& message) {
  const finding *nearest = nullptr, *same = nullptr, *same_after = nullptr;
  for (const finding& f : all) {
    if (f.severity != severity) continue;
    bool says_it = f.interpreter == message;
    if (f.start > at) {
      if (says_it && !same_after) same_after = &f;
      continue;
    }
    nearest = &f;  // the findings come in the order of their start
    if (says_it) same = &f;
  }
  if (at == std::string::npos) return same;  // no place: only the report itself tells
  return same ? same : nearest ? nearest : same_after;
}

}  // namespace

// A warning can make a run fail too (bare LF line ends do), so with no
// error found the warnings are asked.
const finding* probable_cause(const std::vector<finding>& all, std::size_t at, const std::string& message) {
  const finding* cause = cause_of_severity(all, MORVEL_SEVERITY_ERROR, at, message);
  return cause ? cause : cause_of_severity(all, MORVEL_SEVERITY_WARNING, at, message);
}

}  // namespace trace
