// Function calls: arguments, parameters, frames, return values and limits.
#include <gtest/gtest.h>

#include "helpers.h"

namespace morvel::test {
namespace {

std::string outcome_of(const std::string& functions, const std::string& main_body) {
  return outcome(run(functions + "\nint main() { " + main_body + " }\n"));
}

TEST(Calls, ArgumentsParametersAndValues) {
  struct {
    std::string functions, main_body, expected;
  } cases[] = {
      {"int sq(int n) { return n * n; }", "int x; x = sq(7); print(x);", "49 "},
      {"int f(int a, int b) { return a - b; }", "print(f(10, 3));", "7 "},
      {"int fact(int n) { if (n < 2) { return 1; } return n * fact(n - 1); }", "print(fact(5));", "120 "},
      {"int f(int a) { return a; }", "print(f(1, 2, 3));", "1 "},
      {"int f(int a) { return a; }", "print(f());", "0 "},
      {"int f(int a, int b) { return a * 10 + b; }", "print(f(1, ));", "11 "},
      {"int f(char a, int b, char c) { return a * 100 + b * 10 + c; }", "print(f(1, 2, 3));", "123 "},
      // Without a return the value is that of the last return run anywhere.
      {"int g() { return 4; }\nint f() { }", "g(); print(f());", "4 "},
      {"int f() { }", "print(f());", "0 "},
      // Also inside a return's own expression: a call that runs no return
      // leaves the value of the one before the expression began.
      {"int g() { return 4; }\nint f() { }\nint h() { return f(); }", "g(); print(h());", "4 "},
      // A second call names its parameters from the list the first one read.
      {"int f(int a, int a) { return a; }", "print(f(1, 2)); print(f(3, 4));", "1 3 "},
      // A name lost after a comment: the list is read again at every call.
      {"int f(int a, int /**/ ) { return a; }", "print(f(1, 2)); print(f(3, 4));", "1 3 "},
      {"int a;\nint f(int a) { return a + 1; }", "a = 10; print(f(1)); print(a); print(f(2)); print(a);",
       "2 10 3 10 "},
      {"int f(int n) { if (n < 1) { return 0; } return f(n - 1) + n; }", "print(f(3)); print(f(4));",
       "6 10 "},
      {"int f(int n) { int k; k = n; if (n > 0) { f(n - 1); } print(k); return 0; }", "f(2);", "0 1 2 "},
      {"int f() { return i; }", "int i; while (i < 1) { i = i + 1; print(f()); }", "error: not a variable"},
      {"", "nosuch(1);", "error: not a variable"},
      // Only a name is called: not a string with a function's text, nor a
      // function that a built-in's name hides.
      {"int f() { return 1; }", "int x; x = \"f\"; print(x);", "error: syntax error"},
      {"int print(int a) { return 7; }", "int x; x = print(2); print(x);", "2 0 "},
      // A longer text called before the function that bears its name is
      // declared: the first 30 characters are the name.
      {"int g() { return a_function_whose_name_is_long_x(2); }\nint a_function_whose_name_is_long_y(int n) { "
       "return n * 3; }",
       "print(g());", "6 "},
      // A variable that bears a function's name: a call of it reads the
      // same `(`, also past a comment; `=` assigns to the variable.
      {"int f;\nint f(int n) { if (n < 1) { return 0; } return f /* c */ (n - 1) + f(n - 1) * 0 + n; }",
       "f = 7; print(f(3)); f = f(2); print(f(1));", "6 1 "},
      {"int f;\nint f(int n) { return f; }", "print(f(1));", "error: parentheses expected"},
      {"int f() { return 1; }", "int x; x = f;", "error: parentheses expected"},
      {"int f(x) { }", "f(1);", "error: type specifier expected"},
      {"int f(int a b) { }", "f(1);", "error: parentheses expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.functions + " | " + c.main_body);
    EXPECT_EQ(outcome_of(c.functions, c.main_body), c.expected);
  }
}

// A body that opens with `{ return` runs as its return alone once a call
// has read it: each case calls its function on three passes of a loop,
// and the run without an observer (where that path is taken) must match
// the watched one, errors and where they are reported included. What
// follows the return's value is never read.
TEST(Calls, BodiesThatOpenWithReturn) {
  auto passes = [](const std::string& pass) {
    return "int i; for (i = 0; i < 3; i = i + 1) { " + pass + " }";
  };
  struct {
    std::string functions, main_body, expected;
  } cases[] = {
      {"int f(int a, int b) { return a * 10 + b; }", passes("print(f(i, 7));"), "7 17 27 "},
      {"int f(int a) {return(a);}", passes("print(f(i));"), "0 1 2 "},
      {"int f(int a) { /* c */ return -a; }", passes("print(f(i));"), "0 -1 -2 "},
      {"int g(int a) { return a + 1; }\nint f(int a) { return g(a) * 2; }", passes("print(f(i));"), "2 4 6 "},
      {"int x;\nint f(int a) { return x = a + 1; }", passes("print(f(i)); print(x);"), "1 1 2 2 3 3 "},
      {"int g() { return 4; }\nint f() { return; }", passes("g(); print(f());"), "0 0 0 "},
      {"int g() { return 4; }\nint f() { return }", passes("g(); print(f());"), "error: syntax error"},
      {"int f(int a) { return \"s\"; }", passes("print(f(i));"), "error: syntax error"},
      {"int y;\nint f(int a) { return a; y = 1; }", passes("print(f(i)); print(y);"), "0 0 1 0 2 0 "},
      {"int f(int a) { return a b; }", passes("print(f(i));"), "0 1 2 "},
      {"int f(int a) { return a / (2 - i); }\nint i;", "for (i = 0; i < 3; i = i + 1) { print(f(6)); }",
       "error: division by zero"},
      // Recursion through such a body, once it is known.
      {"int g(int n) { if (n < 1) { return 0; } return f(n - 1); }\nint f(int n) { return g(n) + n; }",
       "print(f(3)); print(f(4));", "6 10 "},
      {"int g(int n) { if (n < 1) { return 0; } return f(n - 1); }\nint f(int n) { return g(n) + n; }",
       "print(f(3)); print(f(60));", "error: too many nested function calls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.functions + " | " + c.main_body);
    EXPECT_EQ(outcome_of(c.functions, c.main_body), c.expected);
  }
  // A body whose `}` is missing, at the end of the text.
  EXPECT_EQ(outcome(run("int main() { " + passes("print(f(i));") + " }\nint f(int a) { return a + 1;")),
            "1 2 3 ");
}

// Arguments that start with a number or a variable, which a call reads
// without an evaluator level where nothing but that operand is read, and
// the forms that still need one or fail.
TEST(Calls, ArgumentsThatStartWithAnOperand) {
  const std::string functions =
      "int f(int a) { return a; }\n"
      "int g(int a, int b) { return a * 10 + b; }";
  struct {
    std::string main_body, expected;
  } cases[] = {
      {"int x; x = 4; print(g(x, 2)); print(g(x - 1, x * 2 + 1)); print(g(3, f(x)));", "42 39 34 "},
      {"int x; print(f(x = 5)); print(x);", "5 5 "},
      {"int x; x = 2; print(g(x /* c */ , 1)); print(f(x/* c */)); print(f(x == 2));", "21 2 1 "},
      {"int i; for (i = 0; i < 3; i = i + 1) { print(g(i, 7)); }", "7 17 27 "},
      {"print(f(q));", "error: not a variable"},
      {"int x; print(f(x \"s\"));", "error: syntax error"},
      {"int x; x = 2; print(f(x 3));", "error: semicolon expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.main_body);
    EXPECT_EQ(outcome_of(functions, c.main_body), c.expected);
  }
}

TEST(Calls, WalkThroughProgram) {
  EXPECT_EQ(run("int count;\nint main()\n{\n  count = 3;\n  while (count > 0) { print(count); count = count "
                "- 1; }\n"
                "  return 0;\n}\n"),
            (result{"3 2 1 ", 0}));
}

TEST(Calls, CallDepthBoundary) {
  const std::string f = "int f(int n) { if (n > 1) { f(n - 1); } return 0; }";
  EXPECT_EQ(outcome_of(f, "f(99); print(1);"), "1 ");  // 100 active calls with main
  EXPECT_EQ(outcome_of(f, "f(100); print(1);"), "error: too many nested function calls");
  EXPECT_EQ(outcome_of("int f(int n) { return f(n + 1); }", "f(0);"),
            "error: too many nested function calls");
  // Frames of three entries fill the local stack first.
  EXPECT_EQ(outcome_of("int f(int n) { int a, b; if (n > 1) { f(n - 1); } return 0; }", "f(90);"),
            "error: too many local variables");
}

TEST(Calls, ArgumentCountsThatDoNotFit) {
  std::string params, args;
  for (int i = 0; i < 31; ++i) {
    params += std::string(i ? ", " : "") + "int p" + std::to_string(i);
    args += std::string(i ? ", " : "") + std::to_string(i + 1);
  }
  const std::string f31 = "int f(" + params + ") { return p0 * 1000 + p30; }";
  EXPECT_EQ(outcome_of(f31, "print(f(" + args + "));"), "1031 ");
  EXPECT_EQ(outcome_of(f31, "print(f(" + args + ", 32));"), "error: parameter error");
  // Fewer arguments than parameters never name the caller's entries.
  EXPECT_EQ(outcome_of("int f(int a, int b) { return a; }", "int x; x = 5; print(f(1)); print(x);"),
            "error: parameter error");
  EXPECT_EQ(run("int main(int a, int b) { }\n").status, 1);
}

}  // namespace
}  // namespace morvel::test
