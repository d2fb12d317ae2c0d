// The tokenizer, the expression evaluator and the error reporter. The
// evaluator reads straight from the program text with one token of
// lookahead: every level returns with the token after its construct read.
#include <climits>
#include <cstring>

#include "morvel.h"

namespace morvel {

const char* const error_messages[] = {
    "syntax error",
    "unbalanced parentheses",
    "no expression present",
    "equals sign expected",
    "not a variable",
    "parameter error",
    "semicolon expected",
    "unbalanced braces",
    "function undefined",
    "type specifier expected",
    "too many nested function calls",
    "return without call",
    "parentheses expected",
    "while expected",
    "closing quote expected",
    "not a string",
    "too many local variables",
    "division by zero",
    "token too long",
    "too many global variables",
    "too many functions",
    "nesting too deep",
};

namespace {

const commands table[] = {
    {"if", IF},     {"else", ELSE}, {"for", FOR},       {"do", DO},   {"while", WHILE},
    {"char", CHAR}, {"int", INT},   {"return", RETURN}, {"end", END}, {"", END},
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int iswhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int isdelim(char c) {
  return (c != 0 && std::strchr(" !;,+-<>'/*%^=()", c)) || c == '\t' || c == '\r' || c == 0;
}

int look_up(char* s) {
  for (char* p = s; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  for (int i = 0; *table[i].command; ++i)
    if (std::strcmp(table[i].command, s) == 0) return table[i].tok;
  return 0;
}

void copy_name(char* dest, const char* src) {
  int i = 0;
  for (; i < NAME_SIZE - 1 && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
}

bool name_eq(const char* stored, const char* s) { return *s && std::strncmp(stored, s, NAME_SIZE - 1) == 0; }

int leading_int(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  uint32_t n = 0;
  for (; is_digit(*s); ++s) n = n * 10u + static_cast<uint32_t>(*s - '0');
  return negative ? wrap_neg(static_cast<int>(n)) : static_cast<int>(n);
}

// ---- Tokenizer ----

// Comments do not nest; the search stops at the end of the text.
void interp_state::skip_comment() {
  prog += 2;
  for (;;) {
    while (*prog && *prog != '*') ++prog;
    if (!*prog) return;
    ++prog;
    if (*prog == '/') {
      ++prog;
      return;
    }
  }
}

void interp_state::read_string_literal() {
  ++prog;
  int len = 0;
  while (*prog != '"' && *prog != '\r') {
    if (!*prog) sntx_err(SYNTAX);
    if (len == TOKEN_SIZE - 1) sntx_err(TOKEN_TOO_LONG);
    token[len++] = *prog++;
  }
  if (*prog == '\r') sntx_err(SYNTAX);
  ++prog;
  token[len] = 0;
}

// A number or a word: everything up to the next delimiter character.
void interp_state::read_word() {
  int len = 0;
  while (!isdelim(*prog)) {
    if (len == TOKEN_SIZE - 1) sntx_err(TOKEN_TOO_LONG);
    token[len++] = *prog++;
  }
  token[len] = 0;
}

int interp_state::get_token() {
  if (options.max_tokens && ++token_count > options.max_tokens) throw run_exit{EXIT_WORK_LIMIT};
  token_type = DELIMITER;
  tok = 0;
  token[0] = 0;
  stuck = false;

  while (iswhite(*prog)) ++prog;
  char c = *prog;
  if (c == 0) {
    tok = FINISHED;
    return token_type;
  }
  if (c == '{' || c == '}') {
    token[0] = c;
    token[1] = 0;
    ++prog;
    return token_type = BLOCK;
  }
  if (c == '/' && prog[1] == '*') {
    // No white space, brace or second comment is taken after a comment.
    skip_comment();
    c = *prog;
  }
  char next = c ? prog[1] : 0;
  uint8_t rel = 0;
  if (c == '=' && next == '=')
    rel = EQ;
  else if (c == '!' && next == '=')
    rel = NE;
  else if (c == '<')
    rel = next == '=' ? LE : LT;
  else if (c == '>')
    rel = next == '=' ? GE : GT;
  if (rel) {
    bool two = next == '=';
    token[0] = static_cast<char>(rel);
    token[1] = two ? static_cast<char>(rel) : 0;
    token[2] = 0;
    prog += two ? 2 : 1;
    return token_type;
  }
  if (c != 0 && std::strchr("+-*^/%=;(),'", c)) {
    token[0] = c;
    token[1] = 0;
    ++prog;
    return token_type;
  }
  if (c == '"') {
    read_string_literal();
    return token_type = STRING;
  }
  if (is_digit(c)) {
    read_word();
    return token_type = NUMBER;
  }
  if (is_letter(c)) {
    token_type = TEMP;
    read_word();
    tok = static_cast<uint8_t>(look_up(token));
    return token_type = tok ? KEYWORD : IDENTIFIER;
  }
  // A character that starts no token. After a comment this may be white
  // space or a brace, which the next call reads normally.
  stuck = c != 0 && !iswhite(c) && c != '{' && c != '}';
  return token_type;
}

void interp_state::putback() {
  std::size_t len = std::strlen(token);
  std::size_t room = static_cast<std::size_t>(prog - p_buf.get());
  prog -= len < room ? len : room;
}

// Loops that pass over tokens they do not need step over a character that
// starts no token, which would otherwise be read again and again.
void interp_state::next_token_passing() {
  get_token();
  if (stuck) ++prog;
}

// Over raw characters to the next `)` and one past it, never past the end.
void interp_state::skip_past_paren() {
  while (*prog && *prog != ')') ++prog;
  if (*prog) ++prog;
}

// ---- Evaluator ----

void interp_state::eval_exp(int& value) {
  get_token();
  if (!*token) sntx_err(NO_EXP);
  if (*token == ';') {
    value = 0;
    return;
  }
  eval_exp0(value);
  putback();
}

void interp_state::eval_exp0(int& value) {
  nest_guard guard(*this);
  if (token_type == IDENTIFIER && is_var(token)) {
    char name[NAME_SIZE];
    copy_name(name, token);
    uint8_t name_type = token_type;
    get_token();
    if (*token == '=') {
      get_token();
      eval_exp0(value);
      assign_var(name, value);
      return;
    }
    putback();
    std::strcpy(token, name);
    token_type = name_type;
  }
  eval_exp1(value);
}

// One relational operator at most. The empty token counts as one: the test
// runs over the code list with its terminating zero.
void interp_state::eval_exp1(int& value) {
  int partial_value = 0;
  eval_exp2(value);
  char op = *token;
  if (op == 0 || (op >= LT && op <= NE)) {
    get_token();
    eval_exp2(partial_value);
    switch (op) {
      case LT: value = value < partial_value; break;
      case LE: value = value <= partial_value; break;
      case GT: value = value > partial_value; break;
      case GE: value = value >= partial_value; break;
      case EQ: value = value == partial_value; break;
      case NE: value = value != partial_value; break;
      default: break;
    }
  }
}

void interp_state::eval_exp2(int& value) {
  int partial_value = 0;  // shared by every pass: a missing operand repeats the last
  eval_exp3(value);
  char op;
  while ((op = *token) == '+' || op == '-') {
    get_token();
    eval_exp3(partial_value);
    value = op == '-' ? wrap_sub(value, partial_value) : wrap_add(value, partial_value);
  }
}

void interp_state::eval_exp3(int& value) {
  int partial_value = 0;
  eval_exp4(value);
  char op;
  while ((op = *token) == '*' || op == '/' || op == '%') {
    get_token();
    eval_exp4(partial_value);
    if (op == '*') {
      value = wrap_mul(value, partial_value);
      continue;
    }
    if (partial_value == 0) sntx_err(DIV_BY_ZERO);
    // INT_MIN / -1 wraps to INT_MIN, its remainder is 0.
    bool overflow = value == INT_MIN && partial_value == -1;
    if (op == '/')
      value = overflow ? INT_MIN : value / partial_value;
    else
      value = overflow ? 0 : value % partial_value;
  }
}

void interp_state::eval_exp4(int& value) {
  char op = 0;
  if (*token == '+' || *token == '-') {
    op = *token;
    get_token();
  }
  eval_exp5(value);
  if (op == '-') value = wrap_neg(value);
}

void interp_state::eval_exp5(int& value) {
  if (*token != '(') {
    atom(value);
    return;
  }
  get_token();
  eval_exp0(value);
  if (*token != ')') sntx_err(PAREN_EXPECTED);
  get_token();
}

void interp_state::atom(int& value) {
  switch (token_type) {
    case IDENTIFIER: {
      int i = internal_func(token);
      if (i != -1) {
        value = (this->*intern_func[i].p)();
      } else if (find_func(token)) {
        call();
        value = ret_value;
      } else {
        value = find_var(token);
      }
      get_token();
      return;
    }
    case NUMBER:
      value = leading_int(token);
      get_token();
      return;
    case DELIMITER:
      if (*token == '\'') {
        // Read raw: any single character, no escapes.
        value = static_cast<signed char>(*prog);
        if (*prog) ++prog;
        if (*prog != '\'') sntx_err(QUOTE_EXPECTED);
        ++prog;
        get_token();
        return;
      }
      if (*token == ')') return;  // missing operand: the slot keeps its value
      sntx_err(SYNTAX);
    default: sntx_err(SYNTAX);
  }
}

// ---- Error reporter ----

void interp_state::sntx_err(int error) {
  out << '\n' << error_messages[error];
  const char* start = p_buf.get();
  int linecount = 0;
  for (const char* t = start + 1; t <= prog; ++t)
    if (*t == '\r') ++linecount;
  out << " in line " << linecount << '\n';
  const char* piece = prog;
  for (int i = 0; i < 20 && piece > start && *piece != '\n'; ++i) --piece;
  out.write(piece, prog - piece + 1);
  throw run_exit{EXIT_FAILURE_STATUS};
}

}  // namespace morvel
