// The language as the server knows it without a program (builtins.h): the
// keywords and the built-ins, each with its call form and what it does as
// morvel runs it, including where that differs from C. The built-ins'
// names follow the check's (check::builtin_names, which a test holds them
// to), the keywords the interpreter's (tests/facts_test.cmake checks them);
// the texts are the hover's and completion's.
#include "builtins.h"

#include <array>

namespace morvel::lsp {

// Holds the fixed tables of keywords and built-ins and answers lookups in them. keywords and
// builtins hand out whole tables for listing, while find_builtin, is_keyword and
// keyword_description take one name and compare it exactly, so callers fold it first, as name_key
// does. Nothing here changes at run time, and no call has to come before another.
static constexpr std::array<std::string_view, 9> kKeywords = {"if",   "else", "for",    "do", "while",
                                                              "char", "int",  "return", "end"};

// The count is written out here and for kKeywords: one entry too many does not compile, but a
// count set too high leaves blank entries that the lists would then offer. Names must be lower
// case to match folded keys. A parameter label repeats the text in its signature, as `e` in
// `putch(e)`, and is empty for getche and getnum.
static constexpr std::array<Builtin, 5> kBuiltins = {{
    {"getche", "getche()", "",
     "Reads one character from standard input and gives its code; -1 at the end of input, and bytes above "
     "127 give negative values. The input is read a line at a time, so the character arrives once its line "
     "is complete. Whatever stands between `getche` and the next `)` in the program text is skipped."},
    {"putch", "putch(e)", "e",
     "Writes the low 8 bits of `e` as one character and gives `e`. `putch` takes the whole expression after "
     "its name, so `x = putch(72) + 1;` writes `I` and stores 73. Nothing else writes a line end: use "
     "`putch(10)`."},
    {"puts", "puts(\"text\");", "\"text\"",
     "Writes the string literal and a line end, and gives 0. It must be followed directly by `;`, so it "
     "stands alone as a statement (or at the end of an assignment or `return`), never inside parentheses "
     "or a condition. Its argument must be a string literal (else \"closing quote expected\")."},
    {"print", "print(e);", "e",
     "Writes the string literal, or the value of the expression in decimal, followed by one space, and "
     "gives 0: `print(\"total\"); print(3 * 4);` writes `total 12 `. It must be followed directly by `;` "
     "(else \"semicolon expected\"), so it never stands inside parentheses or a condition."},
    {"getnum", "getnum()", "",
     "Reads a whole line from standard input and gives its leading number: white space and a sign are "
     "allowed before the digits, and whatever follows them is ignored (`  -42abc` gives -42). A line "
     "without a number gives 0, and so does the end of input. Only the first 79 characters of a longer "
     "line count, and a number outside the int range is taken modulo 2^32. Whatever stands between "
     "`getnum` and the next `)` in the program text is skipped."},
}};

// The spans view static arrays, so they stay valid for the whole run and nothing is copied.
std::span<const std::string_view> keywords() { return kKeywords; }
std::span<const Builtin> builtins() { return kBuiltins; }

// The result points into the static table, so the caller may keep it but does not own it. `putch`
// is found, `Putch` is not.
const Builtin *find_builtin(std::string_view name) {
  for (const Builtin &builtin : kBuiltins)
    if (builtin.name == name) return &builtin;
  return nullptr;
}

// A built-in's name gives false, as the two tables are separate.
bool is_keyword(std::string_view name) {
  for (std::string_view keyword : kKeywords)
    if (keyword == name) return true;
  return false;
}

// These texts are tied to kKeywords by spelling alone. A keyword added there without a branch here
// falls through to the empty string; completion then leaves out its documentation, and hover shows
// an empty text.
std::string_view keyword_description(std::string_view name) {
  if (name == "if") return "`if (e) { ... }`, with an optional `else { ... }`; the block must be braced.";
  if (name == "else")
    return "`else { ... }` after an `if` block; write `else { if ... }` rather than `else if`.";
  if (name == "for") return "`for (init; condition; step) { ... }`; an empty condition counts as false.";
  if (name == "do") return "`do { ... } while (e);`; a `return` inside the body reports \"while expected\".";
  if (name == "while") return "`while (e) { ... }`; a `return` inside the body does not leave the loop.";
  if (name == "char" || name == "int") return "A 32-bit signed integer type; `char` is not narrowed.";
  if (name == "return")
    return "`return e;` gives the function's value; inside a loop it does not leave the loop.";
  if (name == "end") return "`end;` stops the whole program at once with exit status 0.";
  return "";
}

}  // namespace morvel::lsp
