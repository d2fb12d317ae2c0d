// morvel's tokenizer, read-only and from any position (lexer.h).
#include "check/lexer.h"

#include <cstring>

namespace morvel::check {
namespace {

// Built, then moved in: g++ 12 warns wrongly about assign() on strings.
void set_text(Token& t, const std::string& from, std::size_t at, std::size_t n) {
  t.text = std::string(from.data() + at, n);
}
void set_text(Token& t, const char* s) { t.text = std::string(s); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The interpreter's keywords (src/get_token.cpp), checked by
// tests/facts_test.cmake.
struct Keyword {
  const char* word;
  Code code;
};
constexpr Keyword keywords[] = {{"if", IF},   {"else", ELSE},     {"for", FOR},
                                {"do", DO},   {"while", WHILE},   {"char", CHAR},
                                {"int", INT}, {"return", RETURN}, {"end", END}};

// Compares exactly, so the caller has to fold the word to lower case first; the zero of NO_CODE
// lets callers test the result as a truth value.
Code keyword_code(const std::string& word) {
  for (const Keyword& k : keywords)
    if (word == k.word) return k.code;
  return NO_CODE;
}

// Steps over a comment from its `/*`; false when it runs to the end.
bool skip_comment(const Lines& text, std::size_t& at) {
  at += 2;
  for (;;) {
    while (text.at(at) && text.at(at) != '*') ++at;
    if (!text.at(at)) return false;
    ++at;
    if (text.at(at) == '/') {
      ++at;
      return true;
    }
  }
}

// Ends at the text's end too, since at() gives zero there and zero counts as a delimiter. An
// overlong word is kept whole and only flagged.
void read_word(const Lines& text, Token& t) {
  std::size_t at = t.start;
  while (!is_delimiter(text.at(at))) ++at;
  t.end = at;
  set_text(t, text.loaded(), t.start, at - t.start);
  t.too_long = t.text.size() > TOKEN_CHARS;
}

void read_string(const Lines& text, Token& t) {
  // A line feed doesn't stop the string; a quote, a carriage return or the end of the text does.
  std::size_t at = t.start + 1;
  while (text.at(at) != '"' && text.at(at) != '\r' && text.at(at)) ++at;
  t.kind = Kind::string;
  set_text(t, text.loaded(), t.start + 1, at - t.start - 1);
  t.too_long = t.text.size() > TOKEN_CHARS;
  t.unclosed = text.at(at) != '"';
  // An unclosed string leaves the cursor on the carriage return or the end, while a closed one
  // steps past its quote.
  t.end = t.unclosed ? at : at + 1;
  t.first = t.text.empty() ? 0 : t.text[0];
}

bool relational(const Lines& text, Token& t) {
  char c = text.at(t.start), next = c ? text.at(t.start + 1) : 0;
  uint8_t rel = 0;
  if (c == '=' && next == '=') rel = EQ;
  else if (c == '!' && next == '=') rel = NE;
  else if (c == '<') rel = next == '=' ? LE : LT;
  else if (c == '>') rel = next == '=' ? GE : GT;
  // A lone `=` or `!` gets no code and leaves the token untouched, so scan goes on to try it as
  // something else.
  if (!rel) return false;
  std::size_t length = next == '=' ? 2 : 1;
  t.first = static_cast<char>(rel);
  set_text(t, text.loaded(), t.start, length);
  t.end = t.start + length;
  return true;
}

}  // namespace

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_delimiter(char c) { return c == 0 || std::strchr(" !;,+-<>'/*%^=()\t\r", c) != nullptr; }

Token scan(const Lines& text, std::size_t at, bool char_constants) {
  Token t;
  t.lead = at;
  while (is_white(text.at(at))) ++at;
  t.start = t.end = at;
  char c = text.at(at);
  if (!c) return t;  // Kind::finished
  if (c == '{' || c == '}') {
    t.kind = Kind::block;
    t.first = c;
    t.text = std::string(1, c);
    t.end = at + 1;
    return t;
  }
  if (c == '/' && text.at(at + 1) == '*') {
    t.after_comment = true;
    t.comment_start = at;
    t.comment_unclosed = !skip_comment(text, at);
    t.start = t.end = at;
    c = text.at(at);
  }
  t.kind = Kind::delimiter;
  if (relational(text, t)) return t;
  // Must come before the delimiter test below, which would take the quote alone. The middle byte
  // may itself be a quote, so `'''` is a constant.
  if (c == '\'' && char_constants && text.at(at + 1) && text.at(at + 2) == '\'') {
    t.kind = Kind::char_constant;
    t.first = text.at(at + 1);
    set_text(t, text.loaded(), at + 1, 1);
    t.end = at + 3;
    return t;
  }
  // The test of c is needed: strchr also finds the terminating zero, which would turn the end of
  // the text into a delimiter.
  if (c && std::strchr("+-*^/%=;(),'", c)) {
    t.first = c;
    t.text = std::string(1, c);
    t.end = at + 1;
    return t;
  }
  if (c == '"') {
    read_string(text, t);
    return t;
  }
  if (is_digit(c) || is_letter(c)) {
    read_word(text, t);
    t.first = c;
    if (is_digit(c)) {
      t.kind = Kind::number;
      return t;
    }
    for (char& ch : t.text)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    t.first = t.text[0];
    t.code = keyword_code(t.text);
    t.kind = t.code ? Kind::keyword : Kind::identifier;
    return t;
  }
  // End still equals start here, so for a character that starts no token, reading again from end
  // gives the same token; a loop has to step on by itself.
  t.kind = c ? Kind::empty : Kind::finished;  // a comment may end at the very end: empty, then finished
  if (!c && t.after_comment) t.kind = Kind::empty;
  return t;
}

namespace {

bool is_c_word_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// White space, `//` comments and `#` lines, as C skips them; `/* */`
// comments too, noting where morvel would read the empty token.
std::size_t skip_c_space(const Lines& text, std::size_t at, Token& t) {
  for (;;) {
    char c = text.at(at);
    if (is_white(c)) {
      ++at;
    } else if (c == '/' && text.at(at + 1) == '/') {
      if (t.line_comment == Token::NO_LINE_COMMENT) t.line_comment = at;
      at = text.line_end(at);
    } else if (c == '#' && text.line_start(at) == at) {
      at = text.line_end(at);
    } else if (c == '/' && text.at(at + 1) == '*') {
      t.after_comment = true;
      t.comment_start = at;
      t.comment_unclosed = !skip_comment(text, at);
      char next = text.at(at);
      // Once set, gap stays set for later comments. White space and braces are tested by hand
      // because a fresh scan from here has forgotten the comment: it would skip the space or
      // return a block.
      t.gap = t.gap ||
              (next && (is_white(next) || next == '{' || next == '}' || scan(text, at).kind == Kind::empty));
    } else {
      return at;
    }
  }
}

constexpr const char* c_operators[] = {
    "&&", "||", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>", "->", "::"};

bool c_operator(const Lines& text, Token& t) {
  for (const char* op : c_operators) {
    if (text.at(t.start) == op[0] && text.at(t.start + 1) == op[1]) {
      t.kind = Kind::c_only;
      set_text(t, op);
      t.first = op[0];
      t.end = t.start + 2;
      return true;
    }
  }
  return false;
}

// 'c', '\c' or 'ab...': C's character constant, as far as its quote.
void c_char_constant(const Lines& text, Token& t) {
  std::size_t at = t.start + 1;
  t.escape = text.at(at) == '\\';
  // Where the closing quote of a one-character constant belongs. Starting the search there steps
  // over an escaped quote: in `'\''` at offset 0, at is 1 and close is 3, the last quote. In
  // `'ab'` close is 2 but the quote is at 3, so long_char is set.
  std::size_t close = at + (t.escape ? 2 : 1);
  std::size_t limit = text.line_end(at);
  std::size_t q = close;
  while (q < limit && text.at(q) != '\'') ++q;
  t.kind = Kind::char_constant;
  if (q >= limit) {  // no closing quote on the line: the lone `'`
    t.kind = Kind::delimiter;
    set_text(t, "'");
    t.first = '\'';
    t.end = t.start + 1;
    return;
  }
  t.long_char = q != close;
  t.end = q + 1;
  set_text(t, text.loaded(), at, q - at);
  t.first = text.at(at);
}

}  // namespace

Token scan_c(const Lines& text, std::size_t at) {
  Token t;
  t.lead = at;
  at = skip_c_space(text, at, t);
  // This scan starts after the skipped comments and knows nothing of them, so what skip_c_space
  // noted is copied over.
  Token m = scan(text, at, true);  // what morvel reads from here
  m.lead = t.lead;
  m.after_comment = t.after_comment;
  m.comment_start = t.comment_start;
  m.comment_unclosed = t.comment_unclosed;
  m.gap = t.gap;
  m.line_comment = t.line_comment;
  // Saved before the C reading below changes end.
  m.morvel_end = m.end;
  char c = text.at(at);
  if (c == '\'') {
    c_char_constant(text, m);
    return m;
  }
  if (c_operator(text, m)) return m;
  if (m.kind == Kind::identifier || m.kind == Kind::keyword || m.kind == Kind::number || c == '_') {
    std::size_t end = at;
    while (is_c_word_char(text.at(end))) ++end;
    // For `else{` scan gives one word of five characters and no keyword; the C word ends after
    // four, so text, code and kind are worked out again and give ELSE, while morvel_end stays at
    // five. The too_long flag still speaks of morvel's word.
    if (end != m.end || c == '_') {
      m.end = end;
      set_text(m, text.loaded(), at, end - at);
      for (char& ch : m.text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      m.first = m.text[0];
      if (m.kind != Kind::number) {
        m.code = keyword_code(m.text);
        m.kind = m.code ? Kind::keyword : Kind::identifier;
      }
    }
    if (c == '_') m.morvel_end = at;  // morvel starts no token at `_`
    return m;
  }
  // Taking one character moves end forward, so a caller reading on from end gets past it.
  if (m.kind == Kind::empty) {  // a character morvel starts no token at
    m.kind = Kind::c_only;
    m.text = std::string(1, c);
    m.first = c;
    m.end = at + 1;
  }
  return m;
}

}  // namespace morvel::check
