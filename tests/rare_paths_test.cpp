// Programs that take the statement loop's, the calls' and the evaluator's
// rarer decisions (found with tools/coverage): a token after a condition or
// a skipped block that cannot be put back and read again as it was, texts
// that end inside a construct, and calls whose frames or lists do not fit.
// Like every run in the tests, each runs watched and unwatched (helpers.h).
#include <gtest/gtest.h>

#include "helpers.h"

namespace morvel::test {
namespace {

// After a comment the next token is the empty one when white space follows
// (a string's text lacks its quotes, and a `/` may start a comment): none
// of them reads again as itself where it was put back.
TEST(RarePaths, TokensThatDoNotReadAgainAsThemselves) {
  expect_outcomes({
      // After a condition: the statement is read from the state.
      {"int main() { if (1) /* note */ { print(1); } print(2); }", "error: syntax error"},
      {"int main() { if (0) /* note */ { print(1); } print(2); }", "error: syntax error"},
      {"int main() { int i; while (i < 3) /* note */ { print(i); i = i + 1; } print(9); }",
       "error: syntax error"},
      // A string after a true condition, put back, is read again from its
      // second character: the `;` there is the body, and what follows is
      // read shifted (the closing quote opens a string).
      {"int main() { print(1); if (1) \"x;\" \"end;\" print(2); }", "1 "},
      {"int g;\nint f() { g = g + 1; return g; }\n"
       "int main() { while (f() < 3) \"x;\" \"}\" print(7); \" print(g); end; \" }",
       "3 "},
      // A false condition: the string is taken as the block's `{`, and the
      // block passed over ends at main's `}`.
      {"int main() { if (0) \"abc\"; print(1); } print(2);", "2 "},
      {"int main() { while (0) \"abc\"; print(1); } print(2);", "2 "},
      // After a skipped block, as the next statement.
      {"int main() { if (0) { } /* c */ print(1); print(2); }", "1 2 "},
      {"int main() { if (0) { } / 2; print(1); }", "1 "},
      // After an expression statement: a string whose text starts with `;`
      // is no `;` delimiter, though the check of the `;` reads it as one.
      {"int main() { int x; x = 1 \";\" print(x); }", "error: syntax error"},
      // After an argument.
      {"int f(int a) { return a; }\nint main() { print(f(1 /* c */)); print(2); }", "1 2 "},
      {"int f(int a, int b) { return a + b; }\nint main() { print(f(1 /* c */, 2)); print(3); }", "3 3 "},
      {"int f(int a) { return a; }\nint main() { print(f(;)); print(2); }", "0 2 "},
  });
}

// An unbraced body is a statement loop of its own that ends after one
// statement (no block).
TEST(RarePaths, UnbracedBodies) {
  expect_outcomes({
      {"int main() { if (1) 5; print(2); }", "2 "},  // no known kind of statement
      // A false if and no else: the token after its block is put back for the enclosing loop.
      {"int main() { if (1) if (0) { print(1); } print(2); }", "2 "},
  });
}

TEST(RarePaths, TextsThatEndInsideAConstruct) {
  expect_outcomes({
      {"int main() { print(1); }\nint f(int a", "1 "},                    // a parameter list in the pre-scan
      {"int main() { print(1); for (;", "error: no expression present"},  // a for header
      {"int x;\nint main() { x = '", "error: closing quote expected"},    // a character constant
  });
}

TEST(RarePaths, DeclarationsThatAreNoneOfTheKnownKinds) {
  expect_outcomes({
      {"int 5;\nint main() { print(1); }", "1 "},  // a type and no name: skipped by the pre-scan
      // A parameter named by the empty token (a comment, then white space):
      // no variable bears it, on the first call (read from the text) as on
      // the second (from the list kept).
      {"int f(int /* c */ ) { return 3; }\nint main() { print(f(1)); print(f(2)); }", "3 3 "},
  });
}

TEST(RarePaths, CallsThatDoNotFit) {
  std::string args31;
  for (int i = 1; i <= 31; ++i) args31 += std::to_string(i) + ", ";
  expect_outcomes({
      // The list known from the first call, a second one with fewer arguments.
      {"int f(int a, int b) { return a; }\nint main() { print(f(1, 2)); print(f(1)); }",
       "error: parameter error"},
      // The local stack full when the arguments are pushed.
      {"int f(int a) { return a; }\nint main() { int i; i = 0; while (i < 198) { int j; i = i + 1; } "
       "print(f(1)); }",
       "error: too many local variables"},
      // A 32nd argument that is a lone `;`, read and not put back.
      {"int f() { return 0; }\nint main() { f(" + args31 + ";); }", "error: parameter error"},
  });
}

// `return;`: a lone `;` is the value 0, read and not put back.
TEST(RarePaths, ReturnOfALoneSemicolon) {
  expect_outcomes({
      {"int f() { return; }\nint main() { print(f()); }", "0 "},
      // 0, not the value of the last return run (as a function without one gives).
      {"int g() { return 5; }\nint f() { g(); return; }\nint main() { print(f()); }", "0 "},
  });
}

// Only INT_MIN / -1 and INT_MIN % -1 overflow; INT_MIN with any other operand divides as usual.
TEST(RarePaths, TheSmallestNumberDivided) {
  expect_outcomes({
      {"int main() { print(-2147483648 / 2); print(-2147483648 % 3); print(-2147483648 * 2); }",
       "-1073741824 -2 0 "},
  });
}

// A divisor of -1 held in a variable, so that the flat reading, a nested
// parenthesis, a reading resumed after one and the levels (after a sign)
// each divide by it: INT_MIN / -1 wraps to INT_MIN, every remainder is 0.
TEST(RarePaths, ADivisorOfMinusOne) {
  expect_outcomes({
      {"int main() { int m, n, x;\n"
       "  m = -2147483647 - 1; n = -1;\n"
       "  x = m / n; print(x); x = m % n; print(x); x = 7 / n; print(x); x = 7 % n; print(x);\n"
       "  x = (m / n) + (m % n); print(x);\n"
       "  x = ((m / n) * (m % n - 1)); print(x);\n"
       "  x = ((7) * (m / n - 7 % n)); print(x);\n"
       "  x = -7 / n; print(x); x = m / -1; print(x); x = m % -1; print(x);\n}",
       "-2147483648 0 -7 0 -2147483648 -2147483648 -2147483648 7 -2147483648 0 "},
  });
}

}  // namespace
}  // namespace morvel::test
