// The five built-ins: how each reads its arguments, what it writes, and
// standard input at its end.
#include <gtest/gtest.h>

#include "helpers.h"

namespace morvel::test {
namespace {

// Each row runs as the body of main with its own standard input, and outcome gives one string for
// either the text written or the error. putch reads the whole expression that follows it, so
// putch(72) + 1 writes 73, an I, while print stops at its closing parenthesis. Values wrap:
// putch(321) writes 321 - 256 = 65, getche returns byte 0xe9 as 233 - 256 = -23, and getnum turns
// 4294967301 into 5.
TEST(Builtins, OutputAndArguments) {
  struct {
    std::string body, input, expected;
  } cases[] = {
      {"print(\"total\"); print(3 * 4);", "", "total 12 "},
      {"print();", "", "0 "},
      {"puts(\"hi\"); puts(\"a b\");", "", "hi\na b\n"},
      {"puts(5);", "", "error: closing quote expected"},
      {"puts \"hi\";", "", "error: parentheses expected"},
      {"int x; x = (print(x));", "", "error: semicolon expected"},
      {"if (print(1)) { }", "", "error: semicolon expected"},
      {"print(1) + 2;", "", "error: semicolon expected"},
      {"int y; y = print(5); print(y);", "", "5 0 "},
      {"putch(72); putch(105); putch(10);", "", "Hi\n"},
      {"putch(321);", "", "A"},
      {"int x; x = putch(72) + 1; print(x);", "", "I73 "},
      {"int x; x = putch(65) == 65; print(x);", "",
       "\x01"
       "1 "},
      {"int c; c = getche(); print(c); c = getche(); print(c);", "AB\n", "65 66 "},
      {"print(getche(1 + 2));", "Z", "90 "},
      {"int c; c = getche; print(c); print(c + 1);", "A", "66 "},
      {"print(getche()); print(getche());", "\xe9", "-23 -1 "},
      {"print(getnum()); print(getnum()); print(getnum());", "  -42abc\n\n7", "-42 0 7 "},
      {"print(getnum()); print(getche());", "", "0 -1 "},
      {"print(getnum()); print(getnum()); print(getnum());", "4294967301\n-2147483648\n2147483648\n",
       "5 -2147483648 -2147483648 "},
      // A line longer than 79 characters is consumed whole; its first 79 count.
      {"print(getnum()); print(getnum());", "5" + std::string(99, ' ') + "\n7\n", "5 7 "},
      {"print(getnum()); print(getnum());", std::string(79, ' ') + "9\n8\n", "0 8 "},
      {"int c; c = getche(); print(c); print(getnum());", "x12\n", "120 12 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(outcome(run_main(c.body, c.input)), c.expected);
  }
}

// The user's print would write an X (88), so the expected text shows that the built-in ran
// instead.
TEST(Builtins, WinOverUserFunctionsOfTheSameName) {
  EXPECT_EQ(outcome(run("int print(int a) { putch(88); return 0; }\nint main() { print(1); }\n")), "1 ");
}

TEST(Builtins, CharacterCounterReadsToEndOfInput) {
  // n is never set, so the count also relies on locals starting at 0.
  const std::string counter =
      "int main() { int c, n; c = getche(); while (c != -1) { n = n + 1; c = getche(); } print(n); }\n";
  EXPECT_EQ(outcome(run(counter, "")), "0 ");
  EXPECT_EQ(outcome(run(counter, "ab\ncd")), "5 ");
  // The explicit length keeps the leading zero byte, which would otherwise end the literal and
  // leave the input empty.
  EXPECT_EQ(outcome(run(counter, std::string("\0\x01\x02", 3))), "3 ");
}

TEST(Builtins, FailedOutputEndsTheRun) {
  // The loop has no exit of its own, so the run returns only because a write fails: the first with
  // room 0, a later one with room 1000.
  std::string text = crlf("int main() { while (1) { print(1); } }\n");
  for (std::size_t room : {std::size_t{0}, std::size_t{1000}}) {
    string_io streams;
    streams.write_room = room;  // every write past it fails
    morvel_io io = streams.io();
    EXPECT_EQ(morvel_run(text.data(), text.size(), &io), MORVEL_EXIT_FAILURE) << room;
    EXPECT_LE(streams.output.size(), room);
  }
}

}  // namespace
}  // namespace morvel::test
