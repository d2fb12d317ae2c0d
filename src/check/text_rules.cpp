// The findings about the text itself (rules.h).
#include <string>

#include "check/lexer.h"
#include "check/rules.h"

namespace morvel::check {
namespace {

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Bare LF ends: a word at a line's end runs on into the next line, and
// every error report says line 0.
void line_ends(const Lines& text, Findings& out) {
  if (text.converted()) return;
  std::string_view s = text.loaded();
  std::size_t first = std::string_view::npos, last = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // i == 0 is tested first, so an LF that opens the text counts as bare and s[i - 1] never
    // reaches before the start.
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) {
      if (first == std::string_view::npos) first = i;
      last = i;
    }
  }
  if (first != std::string_view::npos) {
    std::string fixed;
    // The finding marks the first bare LF, while the fix rewrites the whole stretch from it to the
    // last one. In "a\nb\r\nc\n" that is offsets 1 to 6: the LFs at 1 and 6 gain a CR, the one at
    // 4 has its own and is copied as it is.
    for (std::size_t i = first; i <= last; ++i) {
      if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) fixed += '\r';
      fixed += s[i];
    }
    Finding& f =
        out.add(MORVEL_SEVERITY_WARNING, "lf-line-ends", first, first + 1,
                "this text has bare LF line ends; morvel expects CR LF: a word at the end of a line runs "
                "on into the next (else, then { on the next line, is one word), and error reports count "
                "every line as line 0. Convert the line ends.");
    replace(f, first, last + 1, fixed);
  }
  std::size_t twice = s.find("\r\r\n");
  if (twice != std::string_view::npos) {
    std::size_t end = s.rfind("\r\r\n") + 3;
    std::string fixed;
    // A CR is dropped when another CR comes next, so CR CR LF, or a longer run, shrinks to one CR
    // and its LF.
    for (std::size_t i = twice; i < end; ++i)
      if (!(s[i] == '\r' && i + 1 < end && s[i + 1] == '\r')) fixed += s[i];
    Finding& f =
        out.add(MORVEL_SEVERITY_WARNING, "cr-cr-lf", twice, twice + 3,
                "this text has CR CR LF line ends (converted twice): morvel's error reports count each "
                "carriage return as a line, so their line numbers are doubled.");
    replace(f, twice, end, fixed);
  }
}

// An empty view passes, so a zero byte at the very end of the input is a note and not an error.
bool only_white(std::string_view s) {
  for (char c : s)
    if (!is_white(c) && c != 0x1A) return false;
  return true;
}

void text_end(const Lines& text, Findings& out) {
  std::string_view input = text.input();
  std::size_t end = text.input_end();
  if (text.end_kind() == TextEnd::zero_byte) {
    Finding& f = out.add(only_white(input.substr(end + 1)) ? MORVEL_SEVERITY_NOTE : MORVEL_SEVERITY_ERROR,
                         "zero-byte", end, end + 1,
                         "the text ends at this zero byte: morvel never reads the " +
                             plural(input.size() - end - 1, "byte") + " after it.");
    // end was measured in the input, not in the loaded text that the line-end findings point into,
    // and the flag says so.
    f.input_offsets = true;
    replace(f, end, end + 1, "");
  }
  if (text.end_kind() == TextEnd::cut) {
    std::string_view rest = input.substr(end);
    std::string grown = text.converted() && text.run_size() != input.size()
                            ? " (after its line ends are converted, the text is " +
                                  std::to_string(text.run_size()) + " bytes)"
                            : "";
    Position last = text.at_input(input.size());
    Finding& f = out.add(only_white(rest) ? MORVEL_SEVERITY_NOTE : MORVEL_SEVERITY_ERROR, "text-cut", end,
                         input.size(),
                         "morvel loads only the first " + thousands(LOADED_MAX) + " bytes of a program" +
                             grown + ": the text is cut here, and the " + plural(rest.size(), "byte") +
                             " from here to line " + std::to_string(last.line) + " are never read.");
    f.input_offsets = true;
  }
}

// A `//` comment: morvel reads its words as code.
void line_comment(const Lines& text, std::size_t at, bool top_level, Findings& out) {
  std::size_t end = text.line_end(at);
  std::string body = text.loaded().substr(at + 2, end - at - 2);
  while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.pop_back();
  Finding& f = out.add(top_level ? MORVEL_SEVERITY_WARNING : MORVEL_SEVERITY_ERROR, "line-comment", at, end,
                       "morvel has no // comments: it reads the words after // as code. Write /* ... */.");
  if (body.find("*/") == std::string::npos) replace(f, at, end, "/*" + body + " */");
}

void preprocessor(const Lines& text, std::size_t at, bool top_level, Findings& out) {
  std::size_t end = text.line_end(at);
  std::string line = text.loaded().substr(at, end - at);
  // Only a line that begins with exactly #include passes; "# include" with a blank gets the
  // wording for #define and no fix.
  bool include = line.rfind("#include", 0) == 0;
  Finding& f = out.add(
      top_level ? MORVEL_SEVERITY_WARNING : MORVEL_SEVERITY_ERROR, "preprocessor", at, end,
      std::string("morvel has no preprocessor: it steps over the # and reads the rest of the "
                  "line as program text") +
          (include ? "; the built-ins need no header. Leave the line out." : "; a #define defines nothing."));
  if (include) {
    // The line's CR and LF go with it, so that removing the #include leaves no blank line behind.
    std::size_t next = end;
    if (text.at(next) == '\r') ++next;
    if (text.at(next) == '\n') ++next;
    replace(f, at, next, "");
  }
}

void unclosed_string(const Lines& text, const Token& t, Findings& out) {
  // The scan starts a string at the " of '"', so the test looks at the neighbours on both sides;
  // t.start > 0 guards the look back.
  bool quote_constant = t.start > 0 && text.at(t.start - 1) == '\'' && text.at(t.start + 1) == '\'';
  if (quote_constant) {
    Finding& f = out.add(MORVEL_SEVERITY_ERROR, "unclosed-string", t.start - 1, t.start + 2,
                         "morvel's pre-scan reads the \" of '\"' as the start of a string, which runs to the "
                         "line's end: write the character's number, 34.",
                         says::syntax);
    replace(f, t.start - 1, t.start + 2, "34");
    return;
  }
  Finding& f =
      out.add(MORVEL_SEVERITY_ERROR, "unclosed-string", t.start, t.end,
              "this string has no closing quote on its line: morvel reports a syntax error before the "
              "program runs.",
              says::syntax);
  std::string line = text.loaded().substr(t.start, t.end - t.start);
  // The closing quote is put before the last ); of the line: in puts("hi); the token is "hi); with
  // close at 3, and the insertion there gives puts("hi");. A line without ); gets no fix.
  std::size_t close = line.rfind(");");
  if (close != std::string::npos) replace(f, t.start + close, t.start + close, "\"");
}

// The pre-scan's reading of the whole text, token by token, and where C
// constructs sit in it.
void token_pass(const Lines& text, Findings& out) {
  std::size_t at = 0;
  int depth = 0;
  for (;;) {
    Token t = scan(text, at);
    if (t.after_comment && t.comment_unclosed) {
      out.add(MORVEL_SEVERITY_ERROR, "unclosed-comment", t.comment_start, text.size(),
              "this comment is never closed: everything after it is part of it.");
      return;
    }
    if (t.kind == Kind::finished) return;
    if (t.unclosed) unclosed_string(text, t, out);
    if (t.too_long)
      out.add(MORVEL_SEVERITY_ERROR, "token-too-long", t.start, t.end,
              "a word, number or string has at most 79 characters in morvel.", says::token_too_long);
    if (t.starts('{')) ++depth;
    // A stray } must not take depth below 0, or the top-level test, depth == 0, would fail for
    // what follows.
    if (t.starts('}') && depth > 0) --depth;
    char c = text.at(t.start);
    if (c == '/' && text.at(t.start + 1) == '/' && t.kind == Kind::delimiter) {
      line_comment(text, t.start, depth == 0, out);
      // The scan goes on at the line's end, so the words of the comment bring no findings of their
      // own.
      at = text.line_end(t.start);
      continue;
    }
    if (c == '#' && t.kind == Kind::empty && text.line_start(t.start) == t.start) {
      preprocessor(text, t.start, depth == 0, out);
      at = text.line_end(t.start);
      continue;
    }
    if (t.kind == Kind::empty) {
      // Past a character that starts no token the scan has to step by hand. White space, a brace
      // or a zero is not stepped over, so the next scan can still read it and a brace still counts
      // in depth.
      at = is_white(c) || c == '{' || c == '}' || !c ? t.end : t.end + 1;
      continue;
    }
    at = t.end;
  }
}

}  // namespace

void check_text(const Lines& text, Findings& out) {
  line_ends(text, out);
  text_end(text, out);
  token_pass(text, out);
}

}  // namespace morvel::check
