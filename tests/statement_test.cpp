// Blocks and control statements, run as whole programs.
#include <gtest/gtest.h>

#include "helpers.h"

namespace morvel::test {
namespace {

TEST(Statements, IfAndElse) {
  const std::string chain =
      "if (a == 1) { print(1); } else if (a == 2) { print(2); } else { print(3); } print(9);";
  expect_outcomes({
      {"int main() { int a; a = 2; if (a > 1) { print(1); } else { print(2); } }", "1 "},
      {"int main() { int a; a = 0; if (a > 1) { print(1); } else { print(2); } }", "2 "},
      {"int main() { int a; a = 2; " + chain + " }", "2 9 "},
      {"int main() { int a; a = 3; " + chain + " }", "3 9 "},
      // A true first condition: the `if` after `else` is taken as the block's brace.
      {"int main() { int a; a = 1; " + chain + " }", "1 "},
      {"int main() { int x; if (1) x = 1; print(x); }", "1 "},
      // Skipping an unbraced then-part reads on to the enclosing block's end.
      {"int main() { int x; if (0) x = 1; print(5); }", ""},
      // The string put back after a skipped block is read again from its second character.
      {"int main() { if (0) { } \"abc\"; }", "error: not a variable"},
      {"int main() { \"abc\"; print(1); }", "1 "},
  });
}

// An `else` after a then-part that ran, in loops: from the second pass on
// its tokens are cached, and the else-part is passed over as on the first.
TEST(Statements, ElseAfterARepeatedThenPart) {
  expect_outcomes({
      {"int main() { int i; for (i = 0; i < 3; i = i + 1) { if (i < 5) { print(i); } else { print(99); } "
       "print(7); } }",
       "0 7 1 7 2 7 "},
      {"int main() { int i; while (i < 3) { if (i >= 0) { print(i); } else { print(9); } i = i + 1; } }",
       "0 1 2 "},
      // The chain's `if` taken as the brace of the first else-part.
      {"int main() { int i; for (i = 0; i < 3; i = i + 1) { if (i == 0) { print(0); } else if (i == 1) { "
       "print(1); } else { print(2); } print(7); } }",
       "0 1 7 2 7 "},
      // An unbraced else-part: the pass from `x` as its brace ends at the
      // loop body's `}`.
      {"int main() { int i, x; for (i = 0; i < 3; i = i + 1) { if (1) { print(i); } else x = 1; print(7); } "
       "print(8); }",
       "0 8 1 8 2 8 8 "},
      // An else-part that runs to the end of the text: each pass ends the
      // body there, and the `for` goes on.
      {"int main() { int i; for (i = 0; i < 3; i = i + 1) { if (1) { print(i); } else { print(9); ",
       "0 1 2 "},
  });
}

TEST(Statements, Loops) {
  expect_outcomes({
      {"int main() { int i; while (i < 3) { print(i); i = i + 1; } }", "0 1 2 "},
      {"int main() { int i; while i < 3 { print(i); i = i + 1; } }", "0 1 2 "},
      {"int main() { int i; do { print(i); } while (0); print(7); }", "0 7 "},
      {"int main() { int i; do { i = i + 1; } while (i < 3); print(i); }", "3 "},
      {"int main() { int i; for (i = 0; i < 3; i = i + 1) { print(i); } }", "0 1 2 "},
      {"int main() { int i; for (i = 0; i < 3; i = (i + 1)) { print(i); } }", "0 1 2 "},
      // A loop repeats through the block that holds it: a body that is a
      // lone while takes one pass, one that holds it repeats it.
      {"int g;\nint f() while (g < 3) g = g + 1;\nint main() { f(); print(g); }", "1 "},
      {"int main() { int i; if (1) while (i < 3) { i = i + 1; } print(i); }", "3 "},
      {"int main() { int i, j; for (i = 0; i < 2; i = i + 1) { for (j = 0; j < 2; j = j + 1) { print(i * 10 "
       "+ j); } } }",
       "0 1 10 11 "},
  });
}

TEST(Statements, ForWithEmptyClauses) {
  expect_outcomes({
      {"int main() { int i; for (; i < 3; i = i + 1) { print(i); } }", "0 1 2 "},
      {"int main() { int i; for (;i < 3; i = i + 1) { print(i); } }", "error: syntax error"},
      {"int main() { int i; for (i = 0; ; i = i + 1) { print(i); } print(9); }", "9 "},
      {"int main() { for (;;) { } }", "error: semicolon expected"},
      {"int main() { int i; for (i = 0; i < 3; ) { print(i); i = i + 1; } }", "0 1 2 "},
      {"int main() { int i; for (i = 0 i < 3; ) { } }", "error: semicolon expected"},
  });
}

TEST(Statements, ReturnPlacements) {
  expect_outcomes({
      {"int f() { if (1) { return 5; } print(9); }\nint main() { print(f()); }", "5 "},
      {"int f() { if (1) { return 5; print(9); } }\nint main() { print(f()); }", "9 5 "},
      {"int f() { if (1) return 1; return 2; }\nint main() { print(f()); }", "2 "},
      // A return inside a loop body does not leave the loop.
      {"int f() { int i; while (i < 3) { i = i + 1; return i; } print(i); return 9; }\nint main() { "
       "print(f()); }",
       "3 9 "},
      // A loop goes on after a body that ended at a return, and so do the
      // statements after a then-part, also where a call before the return
      // ran to the end of the text.
      {"int f() { int i; while (i < 3) { i = i + 1; g(); return i; } print(i); return 9; }\n"
       "int main() { print(f()); if (1) { g(); return 1; } print(5); }\nint g() { print(2);",
       "2 2 2 3 9 2 "},
      {"int f() { int i; for (i = 0; i < 2; i = i + 1) { g(); if (i) { g(); return i; } } print(i); return "
       "9; }\n"
       "int main() { print(f()); }\nint g() { print(2);",
       "2 2 2 2 9 "},
      // A then-part that opens with `return`, run again once its tokens are
      // read (from the second call on, or after a pass that skipped it):
      // the statements after it, a value that assigns, calls or is missing,
      // in a loop's body, and a token after the value not read as itself;
      // a lone name not yet resolved in the call's scope (a global), and an
      // operand with operators after it.
      {"int f(int n) { if (n) { return n; print(9); } print(8); }\n"
       "int main() { print(f(1)); print(f(2)); print(f(0)); }",
       "9 1 9 2 8 2 "},
      {"int x;\nint f(int n) { if (n) { return x; } return n - 1; }\n"
       "int g(int n) { if (n) { return n * 3 - 1; } }\n"
       "int main() { x = 7; print(f(1)); print(f(1)); print(f(0)); print(g(2)); print(g(3)); }",
       "7 7 -1 5 8 "},
      {"int x;\nint f(int n) { if (n) { return x = x + n; } }\nint main() { print(f(1)); print(f(2)); "
       "print(x); }",
       "1 3 3 "},
      {"int f(int n) { if (n) { return g(n); } }\nint g(int n) { return n * 2; }\n"
       "int main() { print(f(1)); print(f(2)); }",
       "2 4 "},
      {"int f(int n) { if (n) { return; } print(8); }\nint main() { print(f(0)); print(f(1)); }", "8 0 0 "},
      {"int f() { int i; while (i < 3) { i = i + 1; if (i) { return i; } print(7); } print(8); return 9; }\n"
       "int main() { print(f()); print(f()); }",
       "8 9 8 9 "},
      {"int f(int n) { if (n) { return n \"s\"; } print(8); }\nint main() { print(f(0)); print(f(1)); }",
       "error: syntax error"},
      {"int main() { do { return 1; } while (0); }", "error: while expected"},
      {"int main() { int x; do x = x + 1; while (x < 3); }", "error: while expected"},
      {"int main() { int x; do { } x = 1; }", "error: while expected"},
  });
  auto r = run("int f() { while (1) { if (1) { return 1; } } }\nint main() { f(); }", "", 100000);
  EXPECT_EQ(r.status, MORVEL_EXIT_WORK_LIMIT);  // it never ends
}

TEST(Statements, BlocksEndAndEnd) {
  expect_outcomes({
      // A bare nested block ends the outer block at its own closing brace.
      {"int main() { print(1); { print(2); } print(3); }", "1 2 "},
      {"int f() { print(1); end; print(2); }\nint main() { f(); print(3); }", "1 "},
      {"int main() { print(4); end print(5); }", "4 "},
      // The end of the text ends every enclosing invocation.
      {"int main() { print(1); while (1) { print(2);", "1 2 "},
      {"int main() { int i; for (i = 0; i < 3; i = i + 1) { print(i);", "0 1 2 "},
      {"int main() { do { print(1);", "error: while expected"},
      {"int main() { f(); print(1); }\nint f() { print(2); if (1) {", "2 1 "},
  });
}

TEST(Statements, CharactersThatStartNoToken) {
  expect_outcomes({
      {"int main() { if (0) { putch('}'); } print(1); }", ""},
      {"int main() { if (0) { putch('!'); } print(1); }", "1 "},
      {"int main() { if (0) { putch('{'); } print(1); } print(2); }", "2 "},
      {"int main() { ! print(1); @ print(2); }", "1 2 "},
      {"int main() { /* c */ print(1); /* d */}", "1 "},
      {"int main() { /* c */print(1);/* d */ }", "1 "},
      {"int main() { int i; for (i = 0; i < 40; i = i + '!') { print(i); } }", "0 33 "},
      {"int main() { int i; while (i < 1) { i = 1; } if (0) { '#'; } print(i); }", "1 "},
  });
}

}  // namespace
}  // namespace morvel::test
