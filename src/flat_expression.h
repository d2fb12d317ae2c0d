// The flat reading of an expression, and eval_exp0, which tries it before
// the levels (get_token.cpp). Natively eval_exp0 is taken in line where it
// is called: a statement's expression is then read in the statement
// loop's own frame, whose registers are already saved, and a flat
// expression costs no call at all. Under WebAssembly it is a function of
// its own, eval_exp0_apart (MORVEL_APART), as the engine's stack needs
// (FLAT_NESTED).
#pragma once

#include "binary_levels.h"
#include "interp.h"

namespace morvel {

// Most expressions are operands and binary operators alone, once after a
// variable's `=` or once in parentheses: `n`, `n - 1`, `j = j + 1`,
// `(d * d <= n)`. flat_expression reads them as the levels do (the same
// reads in the same order, the same operations on the same values), where
// every token it reads is cached and every right operand's name resolves
// through its cached slot. Anything else (a call, a sign, a nested
// parenthesis or assignment, a name not yet resolved in this scope, a
// division by zero, no room for two levels) and it fails, having changed
// nothing, and the levels read the expression from its first token; but
// in a nested expression, where what it cannot take is a right operand,
// it stops there and the levels go on from that operand
// (eval_exp0_resumed) instead of reading again what it has read. Nothing
// it does can fail, and it calls nothing that recurses: its few saved
// registers lie below the deepest level's frame at most once, in the room
// kept below the floor, so the stack is checked by the levels alone
// (check_stack).

static_assert(sizeof flat_stop::left / sizeof flat_stop::left[0] == BINARY_ROWS);

// read on c where the token there is cached; false where it is not.
inline bool interp_state::read_cached(cursor& c) {
  position_entry* entry = c.next;
  if (!CACHES || !entry->next) return false;
  if constexpr (VERIFY_CACHES) verify_entry(entry);
#ifdef MORVEL_COUNT_TOKENS
  ++tokens_read;
#endif
  c.cur = entry;
  c.next = entry->next;
  return true;
}

// find_slot's result where it is a hit, else nullptr.
inline var_type* interp_state::cached_slot(int name) {
  const text_info& t = texts[name];
  if (!CACHES || t.slot_scope != scope_generation_) return nullptr;
  if constexpr (VERIFY_CACHES) verify_slot(name, t.slot);
  return t.slot;
}

// expression0 as flat_expression takes it. FLAT_STOPS, where it `stops`:
// at a right operand after the parenthesis, if any; c is left on it,
// resume_ holds the rest.
template <bool stops>
inline flat_result interp_state::flat_expression(cursor& c, int& value) {
  if (levels_left < 2) return FLAT_FAILS;
  cursor d = c;
  var_type* target = nullptr;
  int v = 0;
  if (d.cur->first == '(') {
    // "(" expression0 ")", its level in line.
    if (!read_cached(d) || !flat_first<true>(d, v) ||
        flat_tails<false, BINARY_ROWS - 1, 0>(d, v) != FLAT_READ)
      return FLAT_FAILS;
    if (d.cur->first != ')' || !read_cached(d)) return FLAT_FAILS;
  } else {
    position_entry* after = d.next;
    if (d.cur->type == IDENTIFIER && after->next && after->first == '=') {
      // variable "=" expression0, the value's level in line.
      target = find_slot(d.cur->name);
      if (!target || !read_cached(d) || !read_cached(d)) return FLAT_FAILS;
    }
    if (!flat_first<true>(d, v)) return FLAT_FAILS;
  }
  if (flat_result tails = flat_tails<stops, BINARY_ROWS - 1, 0>(d, v); tails != FLAT_READ) {
    if (tails == FLAT_STOPS) {
      resume_.target = target;
      c = d;
    }
    return tails;
  }
  if (target) target->value = v;
  value = v;
  c = d;
  return FLAT_READ;
}

// The first operand of eval_exp0_body, a number or a variable no `=`
// follows, and the token after it read. A name not resolved in this scope
// is searched for where the reading `searches`; else it fails.
template <bool searches>
inline bool interp_state::flat_first(cursor& d, int& v) {
  const position_entry& e = *d.cur;
  if (e.type == NUMBER) {
    v = e.number;
    return read_cached(d);
  }
  if (e.type != IDENTIFIER || (e.flags & CALLABLE)) return false;
  position_entry* after = d.next;  // as next_is_assign peeks
  if (!after->next || after->first == '=') return false;
  var_type* slot = searches ? find_slot(e.name) : cached_slot(e.name);
  if (!slot) return false;
  if constexpr (VERIFY_CACHES) verify_entry(after);
  d.next = after->next - after->back;
  v = slot->value;
  return read_cached(d);
}

// flat_expression where the expression is its first operand alone, no
// operator after it, and a name's slot is cached. False where it is not,
// or flat_expression would fail. It calls nothing: a caller that calls
// nothing else needs no saved register.
inline bool interp_state::lone_operand(cursor& c, int& value) {
  cursor d = c;
  int v = 0;
  if (levels_left < 2 || !flat_first<false>(d, v) || (d.cur->flags & OP_MASK)) return false;
  value = v;
  c = d;
  return true;
}

// A right operand as eval_exp4 takes a number or a variable, no sign
// before it, and the token after it read.
inline bool interp_state::flat_operand(cursor& d, int& v) {
  const position_entry& e = *d.cur;
  if ((e.flags & (OP_SUM | OPERAND)) != OPERAND) return false;
  if (e.type == NUMBER) {
    v = e.number;
  } else {
    var_type* slot = cached_slot(e.name);
    if (!slot) return false;
    v = slot->value;
  }
  return read_cached(d);
}

// binary_tail of a row, its right operands read as binary_operand reads
// them: an operand and the tails of the rows inside this one. `right` is
// the row's slot, as binary_tail keeps it across its loop: where the
// reading stops at an operand, the levels go on with it.
template <bool stops, int row>
inline flat_result interp_state::flat_tail(cursor& d, int& v) {
  constexpr binary_level level = binary_levels[row];
  int right = 0;
  while (d.cur->flags & level.flag) {
    char op = d.cur->first;
    if ((row == 0 && !op) || !read_cached(d)) return FLAT_FAILS;  // no empty operator
    if (!flat_operand(d, right)) return stop_at<stops, row>(v, op, right, true);
    if constexpr (row < BINARY_ROWS - 1) {
      flat_result inner = flat_tails<stops, BINARY_ROWS - 1, row + 1>(d, right);
      if (inner != FLAT_READ)
        return inner == FLAT_STOPS ? stop_at<stops, row>(v, op, right, false) : FLAT_FAILS;
    }
    if (level.divides && op != '*' && right == 0) return FLAT_FAILS;
    v = level.apply(op, v, right);
    if constexpr (!level.repeats) break;
  }
  return FLAT_READ;
}

// A row begun where the reading stops: its left operand, its operator and
// its slot. The innermost row, at the operand itself, is recorded first.
template <bool stops, int row>
inline flat_result interp_state::stop_at(int left, char op, int slot, bool innermost) {
  if constexpr (!stops || !FLAT_RESUMES) return FLAT_FAILS;
  resume_.rows = static_cast<uint8_t>((innermost ? 0 : resume_.rows) | 1 << row);
  resume_.left[row] = left;
  resume_.op[row] = op;
  resume_.slot[row] = slot;
  return FLAT_STOPS;
}

// operator_tails from the innermost row to row `last`.
template <bool stops, int row, int last>
inline flat_result interp_state::flat_tails(cursor& d, int& v) {
  if (!(d.cur->flags & OP_MASK)) return FLAT_READ;
  if (flat_result tail = flat_tail<stops, row>(d, v); tail != FLAT_READ) return tail;
  if constexpr (row > last) return flat_tails<stops, row - 1, last>(d, v);
  return FLAT_READ;
}

// expression0, its first token read on `at`: flat where it can be, by the
// levels where it cannot; where the flat reading `stops` at a right
// operand, the levels go on from there. A statement's expression starts
// again instead: the statement loop, where it is read in line, holds
// the short path better without the resumed one beside it.
template <bool stops>
inline cursor_word interp_state::eval_exp0(cursor_word at, int& value) {
#ifdef __EMSCRIPTEN__
  return pack(levels_cursor(eval_exp0_apart(at, value), value));
#else
  if constexpr (CACHES) {
    cursor c = unpack(at);
    flat_result flat = flat_expression<stops>(c, value);
    if (flat == FLAT_READ) return pack(c);
    if (stops && FLAT_RESUMES && flat == FLAT_STOPS)
      return pack(levels_cursor(eval_exp0_resumed(at, pack(c)), value));
  }
  return pack(levels_cursor(eval_exp0_levels(at, value), value));
#endif
}

}  // namespace morvel
