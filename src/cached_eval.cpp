// The evaluator's cached path. An expression whose tokens are all in the
// token cache and that holds only numbers, variables, arithmetic and
// relational operators, signs, parentheses and an assignment at its top is
// evaluated here level by level as eval_exp0 does, but reading each token
// from its cache entry, with the cursor held here instead of in the
// state's token fields.
//
// At anything else (a call, a character literal, an assignment below the
// top, a token not read yet, an error to report, nesting near its limit)
// the attempt gives up having changed nothing, and eval_exp0 reads the
// expression from its start. Only reading variables happens before the
// attempt is known to succeed; its one store comes last. A reason to give
// up that lies in the text is remembered at the start of every expression
// it lies in (a pure function of the position, as every cache), so the
// work of giving up is done once per position.
#include "interp.h"

namespace morvel {

// Where the attempt has read to: kept in registers within a level.
struct cached_cursor {
  position_entry* cur;   // the current token's entry
  position_entry* next;  // where the next read starts
};

#define LEVEL [[gnu::always_inline]] inline

class cached_eval {
 public:
  explicit cached_eval(interp_state& s) : s_(s) {}

  // eval_exp0 at the current token, at the attempt's own level (top) or
  // below it; false: given up.
  template <bool top>
  LEVEL bool exp0(cached_cursor& c, int& value);
  bool exp0_nested(cached_cursor& c, int& value) { return exp0<false>(c, value); }

 private:
  LEVEL bool read(cached_cursor& c);
  LEVEL bool give_up_in_text() {
    in_text_ = true;
    return false;
  }
  template <bool top>
  LEVEL bool levels(cached_cursor& c, int& value);
  template <bool top>
  LEVEL bool variable_first(cached_cursor& c, int& value);
  LEVEL bool assignment(cached_cursor& c, var_type* slot, int& value);
  LEVEL bool deeper();  // one level down, or false
  LEVEL bool nested(cached_cursor& c, int& value);
  LEVEL bool tails(cached_cursor& c, int& value);
  LEVEL bool exp1(cached_cursor& c, int& value);
  LEVEL bool relation_tail(cached_cursor& c, int& value);
  LEVEL bool exp2(cached_cursor& c, int& value);
  LEVEL bool sum_tail(cached_cursor& c, int& value);
  LEVEL bool exp3(cached_cursor& c, int& value);
  LEVEL bool product_tail(cached_cursor& c, int& value);
  LEVEL bool exp4(cached_cursor& c, int& value);
  LEVEL bool exp5(cached_cursor& c, int& value);
  LEVEL bool operand(cached_cursor& c, int& value);
  LEVEL var_type* variable(const position_entry& e);

  interp_state& s_;
  int depth_ = 0;             // levels of eval_exp0 open below the attempt's own
  bool in_text_ = false;      // given up for a reason in the text
  bool spare_level_ = false;  // the level that found an assignment is not marked
#ifdef MORVEL_COUNT_TOKENS
 public:
  unsigned long long reads = 0;
#endif
};

// The general evaluator would report nesting past the limit, or near the
// stack's end: give up well before either (its levels take far less than
// a kilobyte of stack). The attempt's own level is eval_exp0's.
bool cached_eval::deeper() {
  ++depth_;
  std::uintptr_t here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (s_.nest_depth + depth_ < NEST_LIMIT && here - s_.stack_floor > static_cast<std::uintptr_t>(depth_)
                                                                         << 10)
    return true;
  --depth_;
  return false;
}

// get_token's cached path.
bool cached_eval::read(cached_cursor& c) {
  position_entry* entry = c.next;
  unsigned step = entry->step_plus1;
  if (!step) return false;
  c.cur = entry;
  c.next = entry + (step - 1);
#ifdef MORVEL_COUNT_TOKENS
  ++reads;
#endif
  return true;
}

// The cursor and the value in locals, so that they stay in registers
// within the level.
template <bool top>
bool cached_eval::exp0(cached_cursor& outer, int& outer_value) {
  cached_cursor c = outer;
  int value = outer_value;
  if (!levels<top>(c, value)) {
    if (in_text_) {
      if (spare_level_) spare_level_ = false;
      else outer.cur->flags |= NOT_FAST_FROM;
    }
    return false;
  }
  outer = c;
  outer_value = value;
  return true;
}

// A level of eval_exp0 below this one at a `(`: a call of its own.
bool cached_eval::nested(cached_cursor& c, int& value) {
  if (!deeper()) return false;
  cached_cursor inner = c;
  int inner_value = value;
  bool done = exp0_nested(inner, inner_value);
  --depth_;
  c = inner;
  value = inner_value;
  return done;
}

template <bool top>
bool cached_eval::levels(cached_cursor& c, int& value) {
  switch (c.cur->type) {
    case IDENTIFIER: return variable_first<top>(c, value);
    case NUMBER:
      value = c.cur->number;
      return read(c) && (!interp_state::continues_operand(c.cur->first) || tails(c, value));
    default: return exp1(c, value);
  }
}

// The variable a name token stands for; nullptr, and the attempt given up,
// for a name that calls or that names no variable.
var_type* cached_eval::variable(const position_entry& e) {
  if (e.flags & CALLABLE) {
    give_up_in_text();
    return nullptr;
  }
  return s_.find_slot(e.name);
}

// A variable first: an assignment, or the variable's value as an operand
// with the cursor left where the peek for `=` leaves it.
template <bool top>
bool cached_eval::variable_first(cached_cursor& c, int& value) {
  var_type* slot = variable(*c.cur);
  if (!slot) return false;
  position_entry* after = c.next;
  unsigned step = after->step_plus1;
  if (!step) return false;
  if (after->first == '=') {
    if constexpr (top) return assignment(c, slot, value);
    // Its store would come before the attempt is sure to succeed. From
    // its own start the assignment is at the top, so that start is left
    // unmarked.
    spare_level_ = true;
    return give_up_in_text();
  }
  c.next = after + (step - 1 - after->back);
  value = slot->value;
  return read(c) && (!interp_state::continues_operand(c.cur->first) || tails(c, value));
}

// The value is a level below, read in this call: it holds no assignment.
bool cached_eval::assignment(cached_cursor& c, var_type* slot, int& value) {
  if (!read(c) || !read(c) || !deeper()) return false;
  bool done = exp0<false>(c, value);
  --depth_;
  if (done) slot->value = value;
  return done;
}

bool cached_eval::tails(cached_cursor& c, int& value) {
  return product_tail(c, value) && sum_tail(c, value) && relation_tail(c, value);
}

bool cached_eval::exp1(cached_cursor& c, int& value) { return exp2(c, value) && relation_tail(c, value); }

bool cached_eval::relation_tail(cached_cursor& c, int& value) {
  char op = c.cur->first;
  if (op != 0 && (op < LT || op > NE)) return true;
  int partial = 0;
  if (!read(c) || !exp2(c, partial)) return false;
  value = relation(op, value, partial);
  return true;
}

bool cached_eval::exp2(cached_cursor& c, int& value) { return exp3(c, value) && sum_tail(c, value); }

bool cached_eval::sum_tail(cached_cursor& c, int& value) {
  int partial = 0;
  for (char op; (op = c.cur->first) == '+' || op == '-';) {
    if (!read(c) || !exp3(c, partial)) return false;
    value = op == '-' ? wrap_sub(value, partial) : wrap_add(value, partial);
  }
  return true;
}

bool cached_eval::exp3(cached_cursor& c, int& value) { return exp4(c, value) && product_tail(c, value); }

bool cached_eval::product_tail(cached_cursor& c, int& value) {
  int partial = 0;
  for (char op; (op = c.cur->first) == '*' || op == '/' || op == '%';) {
    if (!read(c) || !exp4(c, partial)) return false;
    if (op != '*' && partial == 0) return false;  // the general evaluator reports it
    value = product(op, value, partial);
  }
  return true;
}

bool cached_eval::exp4(cached_cursor& c, int& value) {
  char op = c.cur->first;
  if ((op == '+' || op == '-') && !read(c)) return false;
  if (!exp5(c, value)) return false;
  if (op == '-') value = wrap_neg(value);
  return true;
}

bool cached_eval::exp5(cached_cursor& c, int& value) {
  if (c.cur->first != '(') return operand(c, value);
  return read(c) && nested(c, value) && c.cur->first == ')' && read(c);
}

bool cached_eval::operand(cached_cursor& c, int& value) {
  switch (c.cur->type) {
    case NUMBER: value = c.cur->number; return read(c);
    case IDENTIFIER: {
      var_type* slot = variable(*c.cur);
      if (!slot) return false;
      value = slot->value;
      return read(c);
    }
    case DELIMITER:
      if (c.cur->first == ')') return true;  // a missing operand: the value stays
      if (c.cur->first == '\'') return give_up_in_text();
      return false;
    default: return false;
  }
}

#undef LEVEL

// Reached before eval_exp0's own nesting check: gives up where that
// check would fail (this frame lies below eval_exp0's).
inline bool interp_state::eval_exp0_cached(int& value) {
  if ((token_entry_->flags & NOT_FAST_FROM) || nest_depth >= NEST_LIMIT ||
      reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_floor)
    return false;
  cached_eval attempt(*this);
  cached_cursor c{token_entry_, caches_.at(prog - p_buf.get())};
  if (!attempt.exp0<true>(c, value)) return false;
  // The state as reading the last token leaves it.
  take_token(*c.cur);
  prog = p_buf.get() + (c.next - caches_.at(0));
#ifdef MORVEL_COUNT_TOKENS
  tokens_read += attempt.reads;
#endif
  return true;
}

// From cached tokens where it can, else reading every token.
void interp_state::eval_exp0(int& value) {
  if constexpr (CACHES) {
    if (eval_exp0_cached(value)) return;
  }
  eval_exp0_read(value);
}

}  // namespace morvel
