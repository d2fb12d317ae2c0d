// The tokenizer, the expression evaluator and the error reporter. The
// evaluator reads straight from the program text with one token of
// lookahead: every level returns with the token after its construct read.
#include <array>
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

constexpr bool contains(const char* list, char c) {
  for (; *list; ++list)
    if (*list == c) return true;
  return false;
}

// The flags that a token's first character settles (entry_flags): the
// operator class, the row of binary_levels that lists the character, and
// NO_EXPRESSION. The empty token ends the list of relational codes and
// counts as one of them.
constexpr std::array<uint8_t, 256> first_char_classes = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 1; c < 256; ++c)
    for (const binary_level& level : binary_levels)
      if (contains(level.operators, static_cast<char>(c))) classes[c] = level.flag;
  classes[0] = OP_RELATION | NO_EXPRESSION;
  classes[static_cast<unsigned char>(';')] |= NO_EXPRESSION;
  return classes;
}();

uint8_t first_char_class(char c) { return first_char_classes[static_cast<unsigned char>(c)]; }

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
  // Only a name is called: any other token keeps CALLABLE alone.
  uint8_t calls = token_type == IDENTIFIER ? text.calls : text.calls & CALLABLE;
  bool operand = token_type == NUMBER || (token_type == IDENTIFIER && !(calls & CALLABLE));
  entry->flags = static_cast<uint8_t>(first_char_class(*token) | calls | (operand ? OPERAND : 0) |
                                      (rereads_as_itself(token_type, *token) ? REREADS : 0));
  entry->statement = statement_kind_of(token_type, *token, tok);
  token_entry_ = entry;
  return token_type;
}

// The token's entry says how far back its text starts (the text's length,
// at most the distance to the start). A token set by name (set_token) has
// no entry and is never put back.
void interp_state::putback() { prog = start_of_token(); }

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
    if constexpr (VERIFY_CACHES) verify_paren(prog, p_buf.get() + entry->paren_plus1 - 1);
    prog = p_buf.get() + entry->paren_plus1 - 1;
    return;
  }
  prog = const_cast<char*>(past_paren(prog));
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
  if constexpr (VERIFY_CACHES) verify_pass(prog, p_buf.get() + (entry->*field) - 1, '{', '}', false);
  prog = p_buf.get() + (entry->*field) - 1;
  get_token();
  return true;
}

void interp_state::remember_scan(scan_end scan_entry::*field, const char* start, const char* last) {
  if (scan_entry* entry = caches_.scan_at(start - p_buf.get()))
    entry->*field = static_cast<scan_end>(last - p_buf.get() + 1);
}

// ---- Evaluator ----

void interp_state::eval_exp(int& value) {
  cursor c = take_cursor();
  if (expression_after(c, value, true)) put_back(c);
}

// The levels read on a cursor (the rule between the two cursors is in
// interp.h, above `cursor`): a token read takes the entry at the cursor,
// read first by the tokenizer when it is not cached. The cursor is handed
// back only where the state is read: at calls, built-ins, errors and the
// end.

// Out of line and by value, so that no cursor of the levels has its
// address taken: they stay in registers.
void interp_state::fail(const position_entry* next, error_msg error) {
  prog = text_at(next);
  sntx_err(error);
}

// The grammar, one function per level, each headed by its rule. Every
// level reads its operands from the level below it and returns with the
// token after its construct read on the cursor:
//
//   expression0 = variable "=" expression0 | expression1       eval_exp0
//   expression1 = expression2 (relop expression2)?              eval_exp1
//   expression2 = expression3 (("+" | "-") expression3)*        eval_exp2
//   expression3 = expression4 (("*" | "/" | "%") expression4)*  eval_exp3
//   expression4 = ("+" | "-")? expression5                      eval_exp4
//   expression5 = "(" expression0 ")" | atom                    eval_exp5
//   atom        = number | variable | call | "'" char "'" | ")"
//
// The three binary levels are rows of binary_levels (above): a row's
// operators, its flag and the operation it applies are written there
// alone, and binary_tail is the one loop over every row.
//
// The cursor goes in and out by value and the value through a copy, so
// that both stay in registers within a level.
//
// An expression of operands and binary operators alone is read first in
// this frame, which holds little (flat_expression, below); the levels run
// in a frame of their own, which holds what calls and nested parentheses
// need, where it cannot be read so. The value goes in and comes back in
// registers, with the token after the expression (levels_word).
levels_word interp_state::eval_exp0_levels(cursor_word at, int value) {
  cursor c = unpack(at);
  enter_level_frame(*this, c.next);
  eval_exp0_body<true>(c, value);
  leave_level(*this);
  if constexpr (VERIFY_CACHES) verify_level_end(c);
  return levels_result(c, value);
}

#ifdef __EMSCRIPTEN__
// eval_exp0 out of line: the flat reading, else the levels (MORVEL_APART).
levels_word interp_state::eval_exp0_apart(cursor_word at, int value) {
  if constexpr (CACHES) {
    cursor c = unpack(at);
    if (flat_expression<false>(c, value) == FLAT_READ) return levels_result(c, value);
  }
  return eval_exp0_levels(at, value);
}
#endif

// The levels where the flat reading stopped at a right operand (c, its
// token read): they would have read the same tokens to here, with the same
// values, so they go on from the operand with the rows begun. They count
// their own level and an assignment's value's, as eval_exp0_levels and
// assignment do; the flat reading runs only with room for two, so neither
// count can fail. `at` is where the expression starts, as
// eval_exp0_levels is given it. The rows are copied first: a nested
// reading may stop again.
levels_word interp_state::eval_exp0_resumed(cursor_word at, cursor_word from) {
  const cursor start = unpack(at);
  cursor c = unpack(from);
  const flat_stop stop = resume_;
  check_stack(*this, start.next);
  int levels = stop.target ? 2 : 1;
  levels_left -= levels;
  int value = 0;
  bool begun = false;
  resume_row<BINARY_ROWS - 1>(c, value, stop, begun);
  if (stop.target) stop.target->value = value;
  levels_left += levels;
  if constexpr (VERIFY_CACHES) verify_level_end(c);
  return levels_result(c, value);
}

// One row of binary_tail from where the flat reading stopped, and the rows
// outside it. The innermost row begun goes on with its operator read and
// its right operand next; a row begun outside it takes the value of the
// rows inside as its right operand and goes on with its loop; a row not
// begun runs its tail on the value outside the innermost and has run it
// inside. One copy of each row's loop.
template <int row>
inline void interp_state::resume_row(cursor& c, int& value, const flat_stop& stop, bool& begun) {
  constexpr binary_level level = binary_levels[row];
  int partial_value = 0;
  char op = 0;
  bool pending = false, loops = begun;
  if (stop.rows & 1 << row) {
    op = stop.op[row];
    if (begun) {
      partial_value = value;
      if (level.divides && op != '*' && partial_value == 0) fail(c.next, DIV_BY_ZERO);
      value = level.apply(op, stop.left[row], partial_value);
      loops = level.repeats;
    } else {
      partial_value = stop.slot[row];
      value = stop.left[row];
      pending = loops = true;
    }
    begun = true;
  }
  if (loops) binary_loop<row>(c, value, partial_value, op, pending);
  if constexpr (row > 0) resume_row<row - 1>(c, value, stop, begun);
}

// A parenthesis inside a parenthesis is tried flat too: where the
// reading stops after it, the levels go on from there.
inline void interp_state::eval_exp0_nested(cursor& c, int& value) {
  if (FLAT_NESTED) {
    int copy = value;
    c = unpack(eval_exp0<true>(pack(c), copy));
    value = copy;
    return;
  }
  c = levels_cursor(eval_exp0_levels(pack(c), value), value);
}

// expression0, its first token read. Where the first token settles the
// levels down to atom (an operand, or a statement's parenthesised
// condition), they are taken in line here and only the tails above the
// operand run.
template <bool top>
inline void interp_state::eval_exp0_body(cursor& c, int& value) {
  const position_entry& first = *c.cur;
  bool operand = true;  // else the levels below run, from one place: one copy in line
  if (first.type == IDENTIFIER) {
    // A variable followed by `=`. When no `=` follows, the name stays the
    // current token, as if the token after it had been read and put back.
    var_type* slot = nullptr;
    if (CACHES && texts[first.name].slot_scope == scope_generation_) {
      slot = find_slot(first.name);
    } else if (CACHES && (first.flags & PROGRAM_FUNCTION) && c.next->next && c.next->first == '(') {
      // A call, its `(` cached, the name not resolved in this scope (as in
      // every new frame): no search, as a variable of the name would change
      // only where the `(` is read from, not what is read.
      if constexpr (VERIFY_CACHES) verify_entry(c.next);
    } else {
      slot = find_slot_again(first.name);
    }
    if (slot && next_is_assign(c)) {
      if constexpr (top) return assignment(c, *slot, value);
      int copy = value;
      c = assignment_call(c, *slot, copy);
      value = copy;
      return;
    }
    operand = slot && !(first.flags & CALLABLE);
    if (operand) value = slot->value;  // operand_value, with the slot just found
  } else if (first.type == NUMBER) {
    operand_value(first, value);
  } else if (top && first.first == '(') {
    read(c);
    eval_exp0_in_line(c, value);
    if (c.cur->first != ')') fail(c.next, PAREN_EXPECTED);
  } else {
    operand = false;
  }
  if (!operand) return eval_exp1(c, value);
  read(c);
  if (c.cur->flags & OP_MASK) operator_tails<BINARY_ROWS - 1>(c, value);
}

// A level below the top one read in this call: its own assignment is a
// call again.
inline void interp_state::eval_exp0_in_line(cursor& c, int& value) {
#ifdef __EMSCRIPTEN__
  c = levels_cursor(eval_exp0_second(pack(c), value), value);
#else
  enter_level(*this, c.next);  // in its caller's stack frame
  eval_exp0_body<false>(c, value);
  leave_level(*this);
#endif
}

#ifdef __EMSCRIPTEN__
// eval_exp0_in_line out of line, as the levels are (MORVEL_APART).
levels_word interp_state::eval_exp0_second(cursor_word at, int value) {
  cursor c = unpack(at);
  enter_level(*this, c.next);
  eval_exp0_body<false>(c, value);
  leave_level(*this);
  return levels_result(c, value);
}
#endif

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

// variable "=" expression0, the name the current token and `slot` what it
// resolves to. The value cannot move that: a call in it returns to this
// frame and scope, and nothing else in an expression adds a variable.
inline void interp_state::assignment(cursor& c, var_type& slot, int& value) {
  read(c);
  read(c);
  eval_exp0_in_line(c, value);
  slot.value = value;
}

cursor interp_state::assignment_call(cursor c, var_type& slot, int& value) {
  check_stack(*this, c.next);  // its value's level is counted, in this frame
  assignment(c, slot, value);
  return c;
}

// The binary tails above an operand already read, from the innermost
// row up, as the levels' returns would run them.
template <int row>
inline void interp_state::operator_tails(cursor& c, int& value) {
  binary_tail<row>(c, value);
  if constexpr (row > 0) operator_tails<row - 1>(c, value);
}

// The level below a binary row.
template <int row>
inline void interp_state::binary_operand(cursor& c, int& value) {
  static_assert(BINARY_ROWS == 3, "a level function per row");
  if constexpr (row == 0) eval_exp2(c, value);
  else if constexpr (row == 1) eval_exp3(c, value);
  else eval_exp4(c, value);
}

// (op operand)* for one row, at most once where the row does not repeat.
// One slot for every right operand: a missing one repeats the last.
template <int row>
inline void interp_state::binary_tail(cursor& c, int& value) {
  int partial_value = 0;
  binary_loop<row>(c, value, partial_value, 0, false);
}

// binary_tail's loop, with its slot; where an operator is `pending`, it
// has been read and its right operand comes first.
template <int row>
inline void interp_state::binary_loop(cursor& c, int& value, int& partial_value, char op, bool pending) {
  constexpr binary_level level = binary_levels[row];
  while (pending || (c.cur->flags & level.flag)) {
    if (!pending) {
      op = c.cur->first;
      read(c);
    }
    pending = false;
    binary_operand<row>(c, partial_value);
    if (level.divides && op != '*' && partial_value == 0) fail(c.next, DIV_BY_ZERO);
    value = level.apply(op, value, partial_value);
    if constexpr (!level.repeats) break;
  }
}

// expression1: one relational operator at most. The empty token counts as
// one, as the end of the list of operator codes.
inline void interp_state::eval_exp1(cursor& c, int& value) {
  binary_operand<0>(c, value);
  binary_tail<0>(c, value);
}

inline void interp_state::eval_exp2(cursor& c, int& value) {
  binary_operand<1>(c, value);
  binary_tail<1>(c, value);
}

inline void interp_state::eval_exp3(cursor& c, int& value) {
  binary_operand<2>(c, value);
  binary_tail<2>(c, value);
}

// expression4: one sign at most, else an operand settled without the
// levels below.
inline void interp_state::eval_exp4(cursor& c, int& value) {
  if (c.cur->flags & OP_SUM) [[unlikely]] {
    char op = c.cur->first;
    read(c);
    eval_exp5(c, value);
    if (op == '-') value = wrap_neg(value);
    return;
  }
  if ((c.cur->flags & OPERAND) && operand_value(*c.cur, value)) {
    read(c);
    return;
  }
  eval_exp5(c, value);
}

inline void interp_state::eval_exp5(cursor& c, int& value) {
  if (c.cur->first != '(') {
    c = levels_cursor(atom(pack(c), value), value);
    return;
  }
  read(c);
  eval_exp0_nested(c, value);
  if (c.cur->first != ')') fail(c.next, PAREN_EXPECTED);
  read(c);
}

// number | variable: the value of an OPERAND entry, the one place an
// operand is evaluated; false for a name that no variable bears.
inline bool interp_state::operand_value(const position_entry& e, int& value) {
  if (e.type == NUMBER) {
    value = e.number;
    return true;
  }
  var_type* slot = find_slot(e.name);
  if (!slot) return false;
  value = slot->value;
  return true;
}

// call of a built-in or host function from an expression, its name the
// current token; the value is what it returns.
cursor interp_state::call_from(cursor c, int& value) {
  const text_info& info = texts[c.cur->text];
  hand_back(c);
  value = info.builtin < BUILTIN_COUNT ? (this->*intern_func[info.builtin].p)()
                                       : call_host(info.builtin - BUILTIN_COUNT);
  return read_on();
}

// A call of a function of the program, its name read on c (its entry
// holds the function's row): the cursor after the call's `)`, where the
// caller reads on.
inline cursor interp_state::program_call(const cursor& c) {
  return cursor_at(call_function(func_table[c.cur->number], c.next));
}

// atom: a call of a function of the program here, with its arguments
// evaluated in this frame; every other case in other_atom, out of line, so
// that this frame, which every level of such calls nested in arguments
// holds, is no larger than the call needs. The value comes back beside the
// token after the atom (levels_word), in a register: the call's value is
// not stored through a reference and loaded again by the level.
levels_word interp_state::atom(cursor_word at, int value) {
  cursor c = unpack(at);
  const position_entry& e = *c.cur;
  if (e.flags & PROGRAM_FUNCTION) {
    c = program_call(c);
    return levels_result(c, ret_value);
  }
  int copy = value;
  c = unpack(other_atom(at, copy));
  return levels_result(c, copy);
}

// atom but a call of a function of the program: a built-in's or host
// function's call, a number or a variable, a character, a missing operand.
cursor_word interp_state::other_atom(cursor_word at, int& value) {
  cursor c = unpack(at);
  const position_entry& e = *c.cur;
  switch (e.type) {
    case IDENTIFIER:
      if (e.flags & CALLABLE) return pack(call_from(c, value));
      [[fallthrough]];
    case NUMBER:
      if (!operand_value(e, value)) fail(c.next, NOT_VAR);
      read(c);
      return pack(c);
    case DELIMITER:
      if (e.first == '\'') {
        // Read raw: any single character, no escapes.
        prog = text_at(c.next);
        value = static_cast<signed char>(*prog);
        if (*prog) ++prog;
        if (*prog != '\'') sntx_err(QUOTE_EXPECTED);
        ++prog;
        return pack(read_on());
      }
      if (e.first == ')') return pack(c);  // missing operand: the slot keeps its value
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
