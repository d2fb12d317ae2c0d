// Damaged and hostile program texts end with a report or a clean exit,
// never a crash, a hang or a native stack overflow.
#include <gtest/gtest.h>

#include <random>

#include "helpers.h"

namespace morvel::test {
namespace {

// The text padded with repeats of `unit` to the full 9999 characters.
std::string fill(std::string head, const std::string& unit, const std::string& tail = "") {
  while (head.size() + unit.size() + tail.size() <= PROG_BUF_SIZE - 1) head += unit;
  // The tail always stays whole, and the text may fall short of the limit by less than one unit.
  // For "putch " the head has 13 characters and the tail 5, so 9981 remain for units of 6: 1663
  // fit, hence the 1663 letters expected below.
  return head + tail;
}

TEST(Hostile, DeepNesting) {
  struct {
    std::string name, text, expected;
  } cases[] = {
      {"open parentheses", fill("int x;\r\nint main() { x = ", "("), "error: syntax error"},
      {"open braces", fill("int main() ", "{"), ""},
      {"nested ifs", fill("int main() ", "if (1) {"), ""},
      {"balanced parentheses",
       "int x;\r\nint main() { x = " + std::string(4900, '(') + "1" + std::string(4900, ')') +
           "; print(x); }",
       "1 "},
      {"chained assignment", fill("int a;\r\nint main() { ", "a = ", "1; print(a); }"), "1 "},
      {"putch inside putch", fill("int main() { ", "putch ", "65; }"), std::string(1663, 'A')},
      {"nested parentheses in a recursion",
       "int f(int n) { return " + std::string(400, '(') + "f(n + 1)" + std::string(400, ')') +
           "; }\r\nint main() { f(0); }",
       "error: nesting too deep"},
      {"nested call arguments in a recursion",
       "int g(int a) { return a; }\r\nint f(int n) { return " +
           [] {
             // Each call of f opens 300 argument lists before it calls itself again with the same
             // n, so the recursion ends only at the nesting limit.
             std::string calls;
             for (int i = 0; i < 300; ++i) calls += "g(";
             return calls + "f(n)" + std::string(300, ')');
           }() +
           "; }\r\nint main() { f(0); }",
       "error: nesting too deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // run_raw, because the texts already hold their CR LF ends and run would add a second CR to
    // each.
    EXPECT_EQ(outcome(run_raw(c.text)), c.expected);
  }
}

TEST(Hostile, OddFiles) {
  // This message has no " in line " part, so outcome shows the status and the raw output.
  EXPECT_EQ(outcome(run_raw(std::string(9999, '\0'))), "status 1: main() not found.\n");
  std::string big = crlf("int main() { print(1); }\n");
  while (big.size() < (1 << 20)) big += "x;\r\n";
  EXPECT_EQ(outcome(run_raw(big)), "1 ");
  // Only the first 9999 characters are loaded: print(2) is cut off.
  std::string cut = "int main() { print(1); ";
  // The padding makes print(2) start at index 9999, the first character not loaded. The closing
  // brace of main is lost with it, and the run must still succeed.
  cut += std::string(PROG_BUF_SIZE - 1 - cut.size(), ' ') + "print(2); }";
  EXPECT_EQ(outcome(run_raw(cut)), "1 ");
}

TEST(Hostile, RandomBytesEndCleanly) {
  // The seed is fixed and the raw generator values are used directly, so each run of the test
  // builds the same texts.
  std::mt19937 gen(12345);
  const std::string alphabet =
      "int main(){}()+-*/%<>=!;,'\"\r\n abcxyz0123456789putchprintgetcheifwhiledoforreturnend";
  for (int i = 0; i < 300; ++i) {
    std::string text(1 + gen() % 2000, ' ');
    for (auto& ch : text) ch = i % 2 ? static_cast<char>(gen()) : alphabet[gen() % alphabet.size()];
    // Every third text gets a main, so that statements are run too; both raw bytes (i = 3) and
    // alphabet texts (i = 0) get one.
    if (i % 3 == 0) text = "int main() {" + text;
    auto r = run_raw(text, "some input\n12\n", 20000);
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == MORVEL_EXIT_WORK_LIMIT) << r.status;
  }
}

}  // namespace
}  // namespace morvel::test
