// The findings about the program's top level (rules.h): what the pre-scan
// registers, what it misses, and the limits of its tables.
#include <string>

#include "check/rules.h"

namespace morvel::check {
namespace {

// Expects a key as name_key() makes it, not the spelling in the text: the match is exact, so a
// spelling with capitals would miss its built-in.
bool is_builtin(const std::string& key) {
  for (const char* b : builtin_names)
    if (key == b) return true;
  return false;
}

std::string line_text(const Lines& text, std::size_t offset) { return std::to_string(text.line_of(offset)); }

// The first C token of a stray range, past a # line it begins in.
Token first_token(const Lines& text, const Range& r) {
  // A stray range can begin in the middle of a # line, so the walk goes back to the line's start
  // and over its white space to see whether a # stands first. If one does, scanning starts at that
  // line's end, and the rest of the directive is not taken for C code. find_unregistered() steps
  // over such a line in the same way.
  std::size_t from = r.start;
  std::size_t line = text.line_start(from);
  while (line < from && is_white(text.at(line))) ++line;
  if (text.at(line) == '#') from = text.line_end(from);
  return scan_c(text, from);
}

// The function whose text ends last before offset, or -1.
int function_before(const Outline& outline, std::size_t offset) {
  // Functions stand in text order, so the last one that passes the test is the nearest. whole.end
  // is one past the closing brace, and the test includes equality: a range that begins right after
  // the `}` still finds that function.
  int found = -1;
  for (const Function& f : outline.functions())
    if (f.whole.end <= offset) found = static_cast<int>(&f - outline.functions().data());
  return found;
}

// The `;` of a declaration `int f();`, which has its own finding.
bool declaration_end(const Outline& outline, const Lines& text, const Range& r) {
  // For `int f();` the pre-scan registers f, stops after the `)` and leaves the `;` as stray text.
  // The range must hold nothing more than that `;`, or real statements joined to it would go
  // unreported. The second scan, from the end of a parameter list without a body, must land on the
  // very same `;`.
  Token t = scan(text, r.start);
  if (!t.starts(';') || t.end < r.end) return false;
  for (const Function& f : outline.functions())
    if (f.body_open == NO_OFFSET && scan(text, f.parameter_list.end).start == t.start) return true;
  return false;
}

// Whether morvel reads a brace inside a word (`else{`) in a range: the
// word-runs-on finding explains the braces it counts otherwise.
bool brace_in_word(const Lines& text, std::size_t start, std::size_t end) {
  // In `else{` the brace is part of the word, so the pre-scan does not count it, and the matching
  // `}` then closes one level too many. A token of no length would be read again forever, so the
  // step adds one byte when end equals start.
  for (Token t = scan(text, start); t.kind != Kind::finished && t.start < end;
       t = scan(text, t.end + (t.end == t.start)))
    if (t.is_word() && t.text.find_first_of("{}") != std::string::npos) return true;
  return false;
}

// Whether the pre-scan ended a function at a quoted brace ('}' or "}..."):
// the brace-constant finding explains the text after it.
bool quoted_close(const Lines& text, const Function& f) {
  // body_close is the start of the token that ended the body. For a string such as "}..." that is
  // the opening quote; for '}' it is the brace itself, with a single quote on each side. The test
  // c > 0 keeps the unsigned c - 1 from wrapping round.
  std::size_t c = f.body_close;
  if (c == NO_OFFSET) return false;
  return text.at(c) == '"' || (c > 0 && text.at(c - 1) == '\'' && text.at(c + 1) == '\'');
}

// Top-level text that is no declaration: a function morvel does not
// register, a `}` too many, or statements that never run.
void stray(const Lines& text, const Outline& outline, Findings& out) {
  // Each range gets at most one finding. The tests that leave a range to another finding come
  // first, and the general warning at the end is reached only when no closer explanation fits.
  for (const Range& r : outline.stray()) {
    Token t = first_token(text, r);
    if (t.start >= r.end || t.kind == Kind::finished) continue;  // only # lines and // comments
    if (declaration_end(outline, text, r)) continue;             // the forward-declaration finding
    // A `}` at the top level: a function's body ended early.
    std::size_t brace = NO_OFFSET;
    for (Token s = scan(text, r.start); s.kind != Kind::finished && s.start < r.end;
         s = scan(text, s.end + (s.end == s.start))) {
      if (s.kind == Kind::block && s.first == '}') {
        brace = s.start;
        break;
      }
    }
    // Stray text after a function may be the rest of a body that closed too soon, so the function
    // just before the range decides whether a quoted brace or a brace inside a word already
    // explains it.
    int before = function_before(outline, r.start);
    if (before >= 0 && quoted_close(text, outline.functions()[static_cast<std::size_t>(before)])) continue;
    if (before >= 0 &&
        brace_in_word(text, outline.functions()[static_cast<std::size_t>(before)].whole.start, r.end))
      continue;  // the word-runs-on finding
    if (brace != NO_OFFSET && before >= 0 &&
        outline.functions()[static_cast<std::size_t>(before)].body_close != NO_OFFSET) {
      const Function& f = outline.functions()[static_cast<std::size_t>(before)];
      Finding& finding = out.add(
          MORVEL_SEVERITY_ERROR, "extra-brace", f.body_close, f.body_close + 1,
          "this } closes the body of " + outline.symbols()[static_cast<std::size_t>(f.symbol)].spelling +
              " (opened at line " + line_text(text, f.body_open) + "): there is one } too many before line " +
              line_text(text, brace) + ", and morvel never runs the statements between.");
      replace(finding, f.body_close, f.body_close + 1, "");
      continue;
    }
    if (t.is_word() && t.text == "void") {
      Token name = scan_c(text, t.end);
      // main is told apart because the outcome differs: an unregistered main leaves the program
      // nothing to run, while another unregistered function fails only where it is called.
      bool main = name.kind == Kind::identifier && name.text == "main";
      Finding& f =
          out.add(MORVEL_SEVERITY_ERROR, "void", t.start, t.end,
                  "morvel has no void: a function is int or char, or the pre-scan does not register it "
                  "and every call of " +
                      (name.is_word() ? name.text : std::string("it")) +
                      " fails. Write int (and return 0; where a value is wanted).",
                  main ? says::no_main : says::not_variable);
      // Only the word itself is exchanged, so `void f() {` becomes `int f() {`.
      replace(f, t.start, t.end, "int");
      continue;
    }
    if (t.kind == Kind::identifier) {
      // A `{` after the closing parenthesis tells a definition from a call. `area(int r) {` lacks
      // its type and is reported here; a stray `area(3);` has no brace there and falls through to
      // the general warning.
      Token paren = scan_c(text, t.end);
      std::size_t close = paren.end;
      while (text.at(close) && text.at(close) != ')') ++close;
      if (paren.is('(') && scan_c(text, close + 1).is('{')) {
        Finding& f =
            out.add(MORVEL_SEVERITY_ERROR, "missing-type", t.start, t.end,
                    "a function needs its type, int or char, before its name: without it morvel does "
                    "not register " +
                        t.text + ".",
                    t.text == "main" ? says::no_main : says::not_variable);
        // An empty range at the name's start makes this an insertion: `area(int r) {` becomes `int
        // area(int r) {`.
        replace(f, t.start, t.start, "int ");
        continue;
      }
    }
    out.add(MORVEL_SEVERITY_WARNING, "unreachable-code", t.start, r.end,
            "this text stands outside every function: morvel passes over it and never runs it.");
  }
}

void main_function(const Lines& text, const Outline& outline, Findings& out) {
  int main = outline.function_named("main");
  if (main < 0) {
    for (const Range& r : outline.stray()) {
      Token t = first_token(text, r);
      Token name = scan_c(text, t.end);
      if ((t.is_word() && t.text == "main") || (name.is_word() && name.text == "main"))
        return;  // void, no type
    }
    // While a body is open the pre-scan counts all the text after it as part of that body, so a
    // main further down is never registered. Saying that there is no main would mislead here.
    for (const Function& f : outline.functions())
      if (f.body_open != NO_OFFSET && f.body_close == NO_OFFSET) return;  // a body left open
    // There is no place in the text to point at, so the range is empty, at offset 0.
    out.add(MORVEL_SEVERITY_ERROR, "no-main", 0, 0,
            "the program has no function main: morvel runs main, declared as int main().", says::no_main);
    return;
  }
  const Function& f = outline.functions()[static_cast<std::size_t>(main)];
  Token first = scan(text, f.loc);
  if (first.starts(')') && first.kind == Kind::delimiter) return;
  if (first.is_word() && first.text == "void") return;  // the void finding
  // parameter_list.end is one past the `)`, so one less is the `)` itself, and `int main(int a)`
  // is cut back to `int main()`. When the text ends right after the `(`, end equals loc, and
  // subtracting would put the end of the cut before its start.
  std::size_t close = f.parameter_list.end > f.loc ? f.parameter_list.end - 1 : f.loc;
  Finding& finding =
      out.add(MORVEL_SEVERITY_ERROR, "main-parameters", f.parameter_list.start, f.parameter_list.end,
              "main takes no parameters in morvel: its parameter list is read as the arguments of "
              "its first call. Write int main().",
              first.is_word() && first.kind == Kind::keyword ? says::syntax : says::not_variable);
  replace(finding, f.loc, close, "");
}

void functions(const Lines& text, const Outline& outline, Findings& out) {
  const auto& symbols = outline.symbols();
  int count = 0;
  for (const Function& f : outline.functions()) {
    const Symbol& s = symbols[static_cast<std::size_t>(f.symbol)];
    // The test for equality reports the limit once, at the first function beyond it. Declarations
    // and duplicates count too, since the pre-scan registers them like any other function.
    if (++count == 101)
      out.add(MORVEL_SEVERITY_ERROR, "limit-functions", f.name.start, f.name.end,
              "morvel registers at most 100 functions.", says::too_many_functions);
    if (is_builtin(s.key))
      out.add(MORVEL_SEVERITY_ERROR, "reserved-name", f.name.start, f.name.end,
              s.key +
                  " is a built-in: morvel calls the built-in wherever the name is used, never this "
                  "function. Rename it.");
    Token after = scan(text, f.parameter_list.end);
    // Only the first of a name matters here: a declaration that stands after the definition is not
    // reached, so calls are unaffected and it gets no finding.
    if (f.body_open == NO_OFFSET && after.starts(';') && f.reached) {
      Finding& finding = out.add(
          MORVEL_SEVERITY_ERROR, "forward-declaration", f.whole.start, after.end,
          "morvel calls the first function of a name, and this declaration is the first " + s.spelling +
              ": a call runs its empty body and returns at once. Leave declarations out: functions can be "
              "called before their definition.");
      // The line break after the `;`, either \n or \r\n, goes with the declaration, so that
      // removing it leaves no blank line behind.
      std::size_t end = after.end;
      if (text.at(end) == '\r') ++end;
      if (text.at(end) == '\n') ++end;
      replace(finding, f.whole.start, end, "");
    } else if (!f.reached && f.body_open != NO_OFFSET &&
               outline.functions()[static_cast<std::size_t>(outline.function_named(s.key))].body_open !=
                   NO_OFFSET) {
      // Both functions have bodies at this point. If the first were a mere declaration, the
      // forward-declaration finding would already explain why the second is not called.
      int first = outline.function_named(s.key);
      out.add(MORVEL_SEVERITY_WARNING, "duplicate-function", f.name.start, f.name.end,
              "a second function " + s.spelling + ": morvel always calls the first, at line " +
                  line_text(text, outline.functions()[static_cast<std::size_t>(first)].name.start) + ".");
    }
    if (!f.parameters_ok) {
      // parameter_error means something only while parameters_ok is false. For `f(void)` it is the
      // offset of `void`, and deleting that word leaves `f()`.
      Token bad = scan(text, f.parameter_error);
      bool is_void = bad.is_word() && bad.text == "void";
      Finding& finding =
          out.add(MORVEL_SEVERITY_ERROR, is_void ? "void" : "parameter-type", bad.start, bad.end,
                  is_void ? "morvel has no void: a function without parameters is written f()."
                          : "each parameter is int or char followed by its name.",
                  s.key == "main" ? says::not_variable : says::type);  // main's list is read as arguments
      if (is_void) replace(finding, bad.start, bad.end, "");
    }
    if (f.parameters.size() > 31)
      out.add(MORVEL_SEVERITY_ERROR, "limit-parameters", f.name.start, f.name.end,
              "a call passes at most 31 arguments in morvel, so a function takes at most 31 parameters.",
              says::parameter);
    // resolve() tries built-ins and functions before variables when a name is read, and puts the
    // variable first only as the target of `=`. Such a parameter can be assigned, but reading it
    // gives the function.
    for (int p : f.parameters) {
      const Symbol& param = symbols[static_cast<std::size_t>(p)];
      if (is_builtin(param.key) || outline.function_named(param.key) >= 0)
        out.add(MORVEL_SEVERITY_ERROR, "reserved-name", param.declaration.start, param.declaration.end,
                param.key + " is the name of a " + (is_builtin(param.key) ? "built-in" : "function") +
                    ": morvel calls it wherever the name is read, so this parameter can never be read.");
    }
  }
}

void globals(const Lines& text, const Outline& outline, Findings& out) {
  const auto& symbols = outline.symbols();
  int count = 0;
  for (const GlobalDeclaration& d : outline.global_declarations()) {
    for (int g : d.names) {
      const Symbol& s = symbols[static_cast<std::size_t>(g)];
      // The count runs over names, not declarations: `int a, b;` adds two.
      if (++count == 101)
        out.add(MORVEL_SEVERITY_ERROR, "limit-globals", s.declaration.start, s.declaration.end,
                "morvel holds at most 100 global variables.", says::too_many_globals);
      // The name token is stored as it was read, so a bracket can be part of the key. This test
      // comes first, and such a name gets the array finding alone.
      if (s.key.find('[') != std::string::npos)
        out.add(MORVEL_SEVERITY_ERROR, "array", s.declaration.start, s.declaration.end,
                "morvel has no arrays: declare one variable per value.");
      else if (is_builtin(s.key) || outline.function_named(s.key) >= 0)
        out.add(MORVEL_SEVERITY_ERROR, "reserved-name", s.declaration.start, s.declaration.end,
                s.key + " is the name of a " + (is_builtin(s.key) ? "built-in" : "function") +
                    ": morvel calls it wherever the name is read, so this variable can never be read.");
    }
    // NO_OFFSET means that the list ended properly at its `;`. For `int a = 5;` the offset is that
    // of the `=`.
    if (d.bad_token == NO_OFFSET) continue;
    Token bad = scan(text, d.bad_token);
    if (bad.kind == Kind::delimiter && bad.first == '=') {
      out.add(MORVEL_SEVERITY_ERROR, "initialiser", bad.start, bad.end,
              "morvel declares variables without initialisers: every global starts at 0. Assign it at the "
              "start of main.",
              says::semicolon);
    } else if (bad.kind != Kind::delimiter || bad.first != '*') {
      out.add(MORVEL_SEVERITY_ERROR, "missing-semicolon", bad.start, bad.end,
              "a global declaration is a list of names joined by commas, ended by ;.", says::semicolon);
    }
  }
  for (int g = 0; g < static_cast<int>(symbols.size()); ++g) {
    const Symbol& s = symbols[static_cast<std::size_t>(g)];
    if (s.kind == SymbolKind::global && s.spelling.size() > 1 && s.spelling[0] == '*')
      out.add(MORVEL_SEVERITY_ERROR, "pointer", s.declaration.start, s.declaration.end,
              "morvel has no pointers: variables are int or char.", says::semicolon);
  }
}

// Names longer than 30 characters: only their first 30 count.
void long_names(const Outline& outline, Findings& out) {
  const auto& symbols = outline.symbols();
  for (const Symbol& s : symbols) {
    // Built-ins have no declaration in the text, so there would be nothing to mark.
    if (s.spelling.size() <= NAME_CHARS || s.kind == SymbolKind::builtin) continue;
    // Symbols of two different functions are never compared with each other. A function index
    // below 0 marks a top-level name, which is compared with names everywhere.
    bool clash = false;
    for (const Symbol& other : symbols)
      if (&other != &s && other.key == s.key && other.spelling.size() != s.spelling.size() &&
          (other.function == s.function || other.function < 0 || s.function < 0))
        clash = true;
    out.add(clash ? MORVEL_SEVERITY_ERROR : MORVEL_SEVERITY_NOTE, "long-name", s.declaration.start,
            s.declaration.end,
            "only the first 30 characters of a name count in morvel" +
                std::string(clash ? ": this name and another that begins alike are one name." : "."));
  }
}

}  // namespace

// The passes share nothing but the outline, which they only read, and the list they add to, so
// none needs another's result. Where two could report the same mistake, one of them looks for the
// cause itself and stays silent, as main_function() does for a `void main`.
void check_program(const Lines& text, const Outline& outline, Findings& out) {
  stray(text, outline, out);
  main_function(text, outline, out);
  functions(text, outline, out);
  globals(text, outline, out);
  long_names(outline, out);
}

}  // namespace morvel::check
