// The evaluator's binary levels as a table, expression1 first: what the
// tokenizer marks in an entry (first_char_classes), the levels
// (binary_tail) and the flat reading (flat_tail) all take from here.
#pragma once

#include <climits>

#include "interp.h"

namespace morvel {

// The binary levels, expression1 first (ORDER binary_levels): each row's
// operators, the flag that marks them in an entry and what they apply.
// An operator is added to a level here alone (and in the tokenizer, if it
// is a new character).
struct binary_level {
  uint8_t flag;           // entry_flags bit of the row's operators
  const char* operators;  // their first characters
  bool repeats;           // (op operand)*, not (op operand)?
  bool divides;           // a zero right operand of any operator but `*` is an error
  int (*apply)(char op, int a, int b);
};

// A relational operator's code applied; the empty operator (0) keeps a.
MORVEL_LEVEL int relation(char op, int a, int b) {
  switch (op) {
    case LT: return a < b;
    case LE: return a <= b;
    case GT: return a > b;
    case GE: return a >= b;
    case EQ: return a == b;
    case NE: return a != b;
    default: return a;
  }
}

// `*`, `/` or `%` applied, b nonzero for the last two. A divisor of -1 is
// taken apart, so that INT_MIN / -1 wraps to INT_MIN and its remainder is
// 0, with one test instead of two.
MORVEL_LEVEL int product(char op, int a, int b) {
  if (op == '*') return wrap_mul(a, b);
  if (b == -1) return op == '/' ? wrap_neg(a) : 0;
  return op == '/' ? a / b : a % b;
}

// `+` or `-` applied.
MORVEL_LEVEL int sum(char op, int a, int b) { return op == '-' ? wrap_sub(a, b) : wrap_add(a, b); }

inline constexpr char relation_codes[] = {LT, LE, GT, GE, EQ, NE, 0};
inline constexpr binary_level binary_levels[] = {
    {OP_RELATION, relation_codes, false, false, relation},  // eval_exp1
    {OP_SUM, "+-", true, false, sum},                       // eval_exp2
    {OP_PRODUCT, "*/%", true, true, product},               // eval_exp3
};
inline constexpr int BINARY_ROWS = sizeof binary_levels / sizeof binary_levels[0];

constexpr bool flags_cover_mask() {
  unsigned all = 0, sum_of_flags = 0;
  for (const binary_level& level : binary_levels) {
    all |= level.flag;
    sum_of_flags += level.flag;
  }
  return all == OP_MASK && sum_of_flags == OP_MASK;  // one distinct bit a row, no other bit in the mask
}
static_assert(flags_cover_mask());
static_assert((OP_MASK & (CALLABLE | OPERAND | REREADS | NO_EXPRESSION)) == 0);

}  // namespace morvel
