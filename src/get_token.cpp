// The tokenizer, the expression evaluator and the error reporter. The
// evaluator reads straight from the program text with one token of
// lookahead: every level returns with the token after its construct read.
#include <cstring>
#include <string>

#include "interp.h"

namespace morvel {

// ORDER error_msg
const char* const error_messages[ERROR_COUNT] = {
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
    "host function failed",
};
static_assert(sizeof error_messages / sizeof error_messages[0] == ERROR_COUNT);

namespace {

const commands table[] = {
    {"if", IF},     {"else", ELSE}, {"for", FOR},       {"do", DO},   {"while", WHILE},
    {"char", CHAR}, {"int", INT},   {"return", RETURN}, {"end", END}, {"", END},
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The operator class of a token by its first character (entry_flags).
uint8_t operator_class(char c) {
  if (c == '*' || c == '/' || c == '%') return OP_PRODUCT;
  if (c == '+' || c == '-') return OP_SUM;
  return static_cast<unsigned char>(c) <= NE ? OP_RELATION : 0;
}

uint8_t statement_kind_of(uint8_t type, char first, uint8_t tok) {
  if (type == IDENTIFIER) return EXPRESSION_STATEMENT;
  if (type == BLOCK) return first == '{' ? OPEN_BRACE : CLOSE_BRACE;
  if (type == DELIMITER && first == ';') return EMPTY_STATEMENT;
  if (tok == IF) return IF_STATEMENT;
  if (tok == WHILE) return WHILE_STATEMENT;
  if (tok == RETURN) return RETURN_STATEMENT;
  return OTHER_STATEMENT;
}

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
    token_buf[len++] = *prog++;
  }
  if (*prog == '\r') sntx_err(SYNTAX);
  ++prog;
  token_buf[len] = 0;
}

// A number or a word: everything up to the next delimiter character.
void interp_state::read_word() {
  int len = 0;
  while (!isdelim(*prog)) {
    if (len == TOKEN_SIZE - 1) sntx_err(TOKEN_TOO_LONG);
    token_buf[len++] = *prog++;
  }
  token_buf[len] = 0;
}

// Reads the token at the cursor into token_buf, token_type and tok.
void interp_state::scan_token() {
  token_type = DELIMITER;
  tok = 0;
  token_buf[0] = 0;

  while (iswhite(*prog)) ++prog;
  char c = *prog;
  if (c == 0) {
    tok = FINISHED;
    return;
  }
  if (c == '{' || c == '}') {
    token_buf[0] = c;
    token_buf[1] = 0;
    ++prog;
    token_type = BLOCK;
    return;
  }
  if (c == '/' && prog[1] == '*') {
    // No white space, brace or second comment is taken after a comment.
    skip_comment();
    c = *prog;
  }
  char next = c ? prog[1] : 0;
  uint8_t rel = 0;
  if (c == '=' && next == '=') rel = EQ;
  else if (c == '!' && next == '=') rel = NE;
  else if (c == '<') rel = next == '=' ? LE : LT;
  else if (c == '>') rel = next == '=' ? GE : GT;
  if (rel) {
    bool two = next == '=';
    token_buf[0] = static_cast<char>(rel);
    token_buf[1] = two ? static_cast<char>(rel) : 0;
    token_buf[2] = 0;
    prog += two ? 2 : 1;
    return;
  }
  if (c != 0 && std::strchr("+-*^/%=;(),'", c)) {
    token_buf[0] = c;
    token_buf[1] = 0;
    ++prog;
    return;
  }
  if (c == '"') {
    read_string_literal();
    token_type = STRING;
    return;
  }
  if (is_digit(c)) {
    read_word();
    token_type = NUMBER;
    return;
  }
  if (is_letter(c)) {
    read_word();
    tok = static_cast<uint8_t>(look_up(token_buf));
    token_type = tok ? KEYWORD : IDENTIFIER;
    return;
  }
  // A character that starts no token: the empty token, cursor unmoved.
}

// After a comment the empty token may also stand at white space or a brace,
// which the next read takes normally; at any other character the cursor
// would stay where it is.
bool interp_state::stuck() const {
  char c = *prog;
  return token_type == DELIMITER && !*token && tok != FINISHED && c && !iswhite(c) && c != '{' && c != '}';
}

// get_token when the position's result is not cached yet.
int interp_state::read_token() {
  position_entry* entry = caches_.at(prog - p_buf.get());
  scan_token();
  set_token(intern(token_buf));
  std::ptrdiff_t after = prog - p_buf.get();
  const text_info& text = texts[token_id];
  entry->next = caches_.at(after);
  entry->text = static_cast<uint16_t>(token_id);
  entry->type = token_type;
  entry->tok = tok;
  entry->back = static_cast<uint16_t>(text.len < after ? text.len : after);
  entry->number = text.number;
  entry->name = static_cast<uint16_t>(text.name);
  entry->first = *token;
  entry->str = token;
  bool callable = text.builtin != -1 || texts[text.name].first_func != -1;
  bool operand = token_type == NUMBER || (token_type == IDENTIFIER && !callable);
  entry->flags =
      static_cast<uint8_t>(operator_class(*token) | (callable ? CALLABLE : 0) | (operand ? OPERAND : 0));
  entry->statement = statement_kind_of(token_type, *token, tok);
  token_entry_ = entry;
  return token_type;
}

void interp_state::putback() {
  std::ptrdiff_t room = prog - p_buf.get();
  std::ptrdiff_t len = texts[token_id].len;
  prog -= len < room ? len : room;
}

// Loops that pass over tokens they do not need step over a character that
// starts no token, which would otherwise be read again and again.
void interp_state::next_token_passing() {
  get_token();
  if (stuck()) ++prog;
}

// Over raw characters to the next `)` and one past it, never past the end.
void interp_state::skip_past_paren() {
  scan_entry* entry = caches_.scan_at(prog - p_buf.get());
  if (entry && entry->paren_plus1) {
    prog = p_buf.get() + entry->paren_plus1 - 1;
    return;
  }
  while (*prog && *prog != ')') ++prog;
  if (*prog) ++prog;
  if (entry) entry->paren_plus1 = static_cast<uint16_t>(prog - p_buf.get() + 1);
}

// Reads tokens, counting `open` and `close` from a depth of 1, until the
// depth is 0 or the text ends. Returns the start of the last token read.
char* interp_state::pass_to_depth_zero(char open, char close) {
  char* last = prog;
  for (int depth = 1; depth;) {
    last = prog;
    next_token_passing();
    if (*token == open) ++depth;
    else if (*token == close) --depth;
    if (tok == FINISHED) break;
  }
  return last;
}

// A scan that passes over tokens is a pure function of where it starts: a
// cached scan re-reads only its last token, which leaves the token state as
// the whole scan would.
bool interp_state::replay_scan(scan_end scan_entry::*field) {
  const scan_entry* entry = caches_.scan_at(prog - p_buf.get());
  if (!entry || !(entry->*field)) return false;
  prog = p_buf.get() + (entry->*field) - 1;
  get_token();
  return true;
}

// replay_scan where only the cursor after the scan matters, as after a
// `for` increment: the statement read next replaces the token.
bool interp_state::replay_scan_cursor(scan_end scan_entry::*field) {
  const scan_entry* entry = caches_.scan_at(prog - p_buf.get());
  if (!entry || !(entry->*field)) return false;
  prog = p_buf.get() + (entry->*field) - 1;
  if (const position_entry* next = entry_at_prog()->next) prog = text_at(next);
  else get_token();
  return true;
}

void interp_state::remember_scan(scan_end scan_entry::*field, const char* start, const char* last) {
  if (scan_entry* entry = caches_.scan_at(start - p_buf.get()))
    entry->*field = static_cast<scan_end>(last - p_buf.get() + 1);
}

// ---- Evaluator ----

void interp_state::eval_exp(int& value) { eval_exp_at(cursor{nullptr, entry_at_prog()}, value); }

// eval_exp, the check of the `;` after it and a step past it, as a `for`
// header reads them. Past the `;`, the loop passes over tokens or reads
// the body: the token itself is not brought up to date.
void interp_state::eval_exp_past_semicolon(int& value) {
  cursor c{nullptr, entry_at_prog()};
  if (expression_kept(c, value)) {
    if (c.cur->first == ';') {
      prog = text_at(c.next);
      return;
    }
    put_back(c);
  }
  if (*token != ';') sntx_err(SEMI_EXPECTED);
  if (*prog) ++prog;
}

// eval_exp whose ending does not matter: the caller moves the cursor next
// and reads a token before it looks at one, so the state is not brought up
// to date (a lone `;` still is).
void interp_state::eval_exp_unread(int& value) {
  cursor c{nullptr, entry_at_prog()};
  expression_at(c, value);
}

// The levels run on a cursor held in locals (see interp.h): reading a
// token takes the entry at the cursor, read first by the tokenizer when it
// is not cached. The state's own token fields are brought up to date only
// where other parts read them: at calls, built-ins, errors and the end.

// Out of line and by value, so that no cursor of the levels has its
// address taken: they stay in registers.
void interp_state::fail(const position_entry* next, error_msg error) {
  prog = text_at(next);
  sntx_err(error);
}

// Each level reads its operands from the level below it, from assignment
// (0) down to parentheses (5). The cursor goes in and out by value and the
// value through a copy, so that both stay in registers within a level.
cursor interp_state::eval_exp0(cursor c, int& outer_value) {
  level_guard guard(*this, c.next);
  int value = outer_value;
  eval_exp0_body<true>(c, value);
  outer_value = value;
  return c;
}

inline void interp_state::eval_exp0_nested(cursor& c, int& value) {
  int copy = value;
  c = eval_exp0(c, copy);
  value = copy;
}

template <bool top>
inline void interp_state::eval_exp0_body(cursor& c, int& value) {
  const position_entry& first = *c.cur;
  if (first.type == IDENTIFIER) {
    // A variable followed by `=`. When no `=` follows, the name stays the
    // current token, as if the token after it had been read and put back.
    var_type* slot = find_slot(first.name);
    if (!slot) return eval_exp1(c, value);
    if (next_is_assign(c)) {
      if constexpr (top) return assignment(c, value);
      int copy = value;
      c = assignment_call(c, copy);
      value = copy;
      return;
    }
    if (first.flags & CALLABLE) return eval_exp1(c, value);
    // A plain variable: what the levels down to atom would do with it.
    value = slot->value;
  } else if (first.type == NUMBER) {
    value = first.number;
  } else if (top && first.first == '(') {
    // What the levels down to eval_exp5 do with a parenthesis first (a
    // statement's condition), with the level inside taken in line.
    read(c);
    eval_exp0_in_line(c, value);
    if (c.cur->first != ')') fail(c.next, PAREN_EXPECTED);
  } else {
    return eval_exp1(c, value);
  }
  read(c);
  if (c.cur->flags & OP_MASK) operator_tails(c, value);
}

// A level below the top one read in this call: its own assignment is a
// call again.
inline void interp_state::eval_exp0_in_line(cursor& c, int& value) {
  level_count level(*this, c.next);  // in its caller's stack frame
  eval_exp0_body<false>(c, value);
}

// Peeks at the token after a variable's name. Unless it is `=`, the next
// read starts where putting that token back leaves the cursor: on its
// first character, past any comment before it (and inside a string
// literal, as putback always does).
inline bool interp_state::next_is_assign(cursor& c) {
  position_entry* after = entry_read(c.next);
  if (after->first == '=') return true;
  c.next = after->next - after->back;
  return false;
}

// A variable, then `=`, then the value: the name is the current token.
inline void interp_state::assignment(cursor& c, int& value) {
  int name = c.cur->name;
  read(c);
  read(c);
  eval_exp0_in_line(c, value);
  var_type* slot = find_slot(name);
  if (!slot) fail(c.next, NOT_VAR);
  slot->value = value;
}

cursor interp_state::assignment_call(cursor c, int& value) {
  check_stack(*this, c.next);  // its value's level is counted, in this frame
  assignment(c, value);
  return c;
}

// The levels above an operand already read, from the innermost up.
inline void interp_state::operator_tails(cursor& c, int& value) {
  product_tail(c, value);
  sum_tail(c, value);
  relation_tail(c, value);
}

// One relational operator at most. The empty token counts as one, as the
// end of the list of operator codes.
inline void interp_state::eval_exp1(cursor& c, int& value) {
  eval_exp2(c, value);
  relation_tail(c, value);
}

inline void interp_state::relation_tail(cursor& c, int& value) {
  if (c.cur->flags & OP_RELATION) {
    char op = c.cur->first;
    int partial_value = 0;
    read(c);
    eval_exp2(c, partial_value);
    value = relation(op, value, partial_value);
  }
}

inline void interp_state::eval_exp2(cursor& c, int& value) {
  eval_exp3(c, value);
  sum_tail(c, value);
}

inline void interp_state::sum_tail(cursor& c, int& value) {
  int partial_value = 0;  // shared by every pass: a missing operand repeats the last
  while (c.cur->flags & OP_SUM) {
    char op = c.cur->first;
    read(c);
    eval_exp3(c, partial_value);
    value = op == '-' ? wrap_sub(value, partial_value) : wrap_add(value, partial_value);
  }
}

inline void interp_state::eval_exp3(cursor& c, int& value) {
  eval_exp4(c, value);
  product_tail(c, value);
}

inline void interp_state::product_tail(cursor& c, int& value) {
  int partial_value = 0;
  while (c.cur->flags & OP_PRODUCT) {
    char op = c.cur->first;
    read(c);
    eval_exp4(c, partial_value);
    if (op != '*' && partial_value == 0) fail(c.next, DIV_BY_ZERO);
    value = product(op, value, partial_value);
  }
}

inline void interp_state::eval_exp4(cursor& c, int& value) {
  if (c.cur->flags & OP_SUM) [[unlikely]] {
    char op = c.cur->first;
    read(c);
    eval_exp5(c, value);
    if (op == '-') value = wrap_neg(value);
    return;
  }
  if ((c.cur->flags & OPERAND) && plain_operand(c, value)) {
    read(c);
    return;
  }
  eval_exp5(c, value);
}

inline void interp_state::eval_exp5(cursor& c, int& value) {
  if (c.cur->first != '(') {
    int copy = value;
    c = atom(c, copy);
    value = copy;
    return;
  }
  read(c);
  eval_exp0_nested(c, value);
  if (c.cur->first != ')') fail(c.next, PAREN_EXPECTED);
  read(c);
}

// What the levels down to atom do with an OPERAND that is a number or a
// variable, short of reading the next token; false for a name that no
// variable bears.
inline bool interp_state::plain_operand(const cursor& c, int& value) {
  const position_entry& e = *c.cur;
  if (e.type == NUMBER) {
    value = e.number;
    return true;
  }
  var_type* slot = find_slot(e.name);
  if (!slot) return false;
  value = slot->value;
  return true;
}

// A built-in, host function or function called from an expression, its
// name the current token; the value is what it returns.
cursor interp_state::call_from(cursor c, int& value) {
  const text_info& info = texts[c.cur->text];
  if (info.builtin == -1) {
    // A function bears the name (it is callable): the call reads on from here.
    prog = text_at(c.next);
    position_entry* resume = call_function(texts[c.cur->name].first_func);
    value = ret_value;
    return cursor_at(resume);
  }
  sync_out(c);
  value = info.builtin < BUILTIN_COUNT ? (this->*intern_func[info.builtin].p)()
                                       : call_host(info.builtin - BUILTIN_COUNT);
  return cursor_at_prog();
}

cursor interp_state::atom(cursor c, int& value) {
  const position_entry& e = *c.cur;
  switch (e.type) {
    case IDENTIFIER:
      if (e.flags & CALLABLE) return call_from(c, value);
      if (var_type* slot = find_slot(e.name)) value = slot->value;
      else fail(c.next, NOT_VAR);
      read(c);
      return c;
    case NUMBER:
      value = e.number;
      read(c);
      return c;
    case DELIMITER:
      if (e.first == '\'') {
        // Read raw: any single character, no escapes.
        prog = text_at(c.next);
        value = static_cast<signed char>(*prog);
        if (*prog) ++prog;
        if (*prog != '\'') sntx_err(QUOTE_EXPECTED);
        ++prog;
        return cursor_at_prog();
      }
      if (e.first == ')') return c;  // missing operand: the slot keeps its value
      fail(c.next, SYNTAX);
    default: fail(c.next, SYNTAX);
  }
}

// ---- Error reporter ----

// The report: the message, the line (carriage returns counted from the
// second character to the cursor) and up to 20 characters before the
// cursor, the cursor's own character included.
void interp_state::sntx_err(error_msg error) {
  const char* start = p_buf.get();
  int linecount = 0;
  for (const char* t = start + 1; t <= prog; ++t)
    if (*t == '\r') ++linecount;
  if (config_.observer) {
    morvel_event event{};
    event.kind = MORVEL_EVENT_ERROR;
    event.offset = static_cast<std::size_t>(prog - start);
    event.depth = functos;
    event.value = error;
    event.message = error_messages[error];
    notify(event);
  }
  std::string report = "\n";
  report.append(error_messages[error]).append(" in line ").append(std::to_string(linecount)).append("\n");
  const char* piece = prog;
  for (int i = 0; i < 20 && piece > start && *piece != '\n'; ++i) --piece;
  report.append(piece, static_cast<std::size_t>(prog - piece + 1));
  emit_error(report.data(), report.size());
  throw run_exit{MORVEL_EXIT_FAILURE};
}

}  // namespace morvel
