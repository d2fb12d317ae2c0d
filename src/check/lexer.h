// Tokens as morvel's tokenizer reads them, from any place in the loaded
// text: the same character classes, the same comment rule (after a comment
// no white space is skipped, so the token there may be the empty one), the
// same two-byte relational tokens, words running on to the next delimiter
// character (a line feed and `{` included). Nothing is reported here: a
// token carries what went wrong with it, and the rules decide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "check/lines.h"

namespace morvel::check {

enum class Kind : uint8_t {
  delimiter,      // an operator or punctuation, `first` its character or relational code
  identifier,     // a word that is no keyword, folded to lower case
  number,         // digits and whatever runs on to the next delimiter
  keyword,        // `code` says which
  string,         // text: between the quotes
  block,          // `{` or `}`
  empty,          // a character that starts no token, or white space after a comment
  finished,       // the end of the text
  char_constant,  // `'c'`, read raw as the evaluator does (only when asked for)
  c_only,         // a C operator or character morvel has no token for (scan_c only): `&&`, `++`, `[`
};

// Keyword codes, as the interpreter numbers them.
enum Code : uint8_t { NO_CODE = 0, CHAR = 1, INT, IF, ELSE, FOR, DO, WHILE, RETURN = 9, END = 12 };
// Relational codes, which stand in `first` for `<` `<=` `>` `>=` `==` `!=`.
enum Relation : uint8_t { LT = 1, LE, GT, GE, EQ, NE };

constexpr int TOKEN_CHARS = 79;  // characters in one token
constexpr int NAME_CHARS = 30;   // significant characters of a name

struct Token {
  Kind kind = Kind::finished;
  uint8_t code = NO_CODE;
  char first = 0;                 // the first character of the token's text (a relational code for those)
  std::size_t lead = 0;           // where the read began
  std::size_t start = 0;          // where the token's own characters begin
  std::size_t end = 0;            // where the cursor stands after it
  std::string text;               // the token's text: a word folded, a string without its quotes
  bool unclosed = false;          // a string that met a carriage return or the end of the text
  bool too_long = false;          // more than TOKEN_CHARS characters
  bool after_comment = false;     // a comment was skipped just before it
  std::size_t comment_start = 0;  // where that comment began
  bool comment_unclosed = false;  // that comment runs to the end of the text

  // scan_c only: what morvel's own reading makes of the same place.
  bool gap = false;            // morvel reads the empty token here (a comment, then white space or a brace)
  std::size_t morvel_end = 0;  // a word: where morvel's word ends (past `{`, `.`, a line feed ...)
  bool escape = false;         // a character constant written with a backslash
  bool long_char = false;      // a character constant of more than one character: 'ab'
  std::size_t line_comment = NO_LINE_COMMENT;  // a `//` comment skipped before it, where it began

  static constexpr std::size_t NO_LINE_COMMENT = static_cast<std::size_t>(-1);
  bool is(char c) const { return first == c && kind != Kind::string && kind != Kind::empty; }
  bool is_word() const { return kind == Kind::identifier || kind == Kind::keyword; }
  // What the interpreter's `token[0] == c` tests see: a string literal's
  // first character passes as the punctuation itself.
  bool starts(char c) const { return first == c; }
};

// Reads the token at `at`. With char_constants, a `'` begins a character
// constant that takes the next byte raw (Kind::char_constant when its
// closing quote follows, else the lone `'` delimiter).
Token scan(const Lines& text, std::size_t at, bool char_constants = false);

// The token as a C programmer means it, for the rules: C words (letters,
// digits, `_`), C's operators (`++`, `+=`, `&&`, `!` ...) as c_only
// tokens, `//` comments and `#` lines skipped as white space, character
// constants with escapes. Each token tells what morvel reads there instead.
Token scan_c(const Lines& text, std::size_t at);

// A name as it is compared: folded, its first NAME_CHARS characters.
inline std::string name_key(const std::string& word) { return word.substr(0, NAME_CHARS); }

// Whether morvel's tokenizer takes c as a delimiter (ending a word).
bool is_delimiter(char c);
bool is_white(char c);

}  // namespace morvel::check
