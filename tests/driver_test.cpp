// The loader's rules, the driver's own messages, the pre-scan and the
// format of error reports.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "helpers.h"

namespace morvel::test {
namespace {

std::string loaded(std::string_view bytes) {
  std::unique_ptr<char[]> p(new char[PROG_BUF_SIZE]);
  load_bytes(p.get(), bytes);
  return std::string(p.get());
}

TEST(Loader, CtrlZAndSizeRules) {
  std::string a9998(9998, 'a'), a9999(9999, 'a'), a10000(10000, 'a');
  std::string z9999 = a9998 + "\x1a", z10000 = a9998 + "\x1a" + "b";
  struct {
    std::string file, text;
  } cases[] = {
      {"abc", "abc"},
      {"abc\x1a", "abc"},  // a final Ctrl-Z is dropped
      {"ab\x1a"
       "c",
       "ab\x1a"
       "c"},  // one elsewhere stays
      {"abc\x1a\x1a", "abc\x1a"},
      {"\x1a", ""},
      {"", ""},
      {"a\r\nb\r\n", "a\r\nb\r\n"},  // no line-end conversion
      {a9999, a9999},
      {a10000, a9999},
      {a10000 + "tail", a9999},
      {z9999, a9998},
      {z10000, a9998},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.size() < 20 ? c.file : std::to_string(c.file.size()) + " bytes");
    EXPECT_EQ(loaded(c.file), c.text);
  }
}

TEST(Driver, MainReturnsOrFails) {
  EXPECT_EQ(run("int main() { return 5; }\n"), (result{"", 0}));
  EXPECT_EQ(run(""), (result{"main() not found.\n", 1}));
  EXPECT_EQ(run("int main(int argc) { }\n"), (result{report("syntax error", 0, "int main(int "), 1}));
  // Names fold to lower case, so MAIN is main.
  EXPECT_EQ(run("INT MAIN() { PRINT(1); }\n"), (result{"1 ", 0}));
}

TEST(Prescan, RegistersGlobalsAndFunctions) {
  EXPECT_EQ(
      run("int a, b, c;\nchar d;\nint main() { print(a + b + c + d); a = 2; d = 300; print(a * d); }\n"),
      (result{"0 600 ", 0}));
  // A forward declaration is the one found: its body is the lone `;`.
  EXPECT_EQ(run("int f();\nint f() { return 9; }\nint main() { print(f()); }\n"), (result{"0 ", 0}));
  // A text that ends inside a function body ends the scan quietly.
  EXPECT_EQ(run("int main() { f(); print(1); }\nint f() { print(2);"), (result{"2 1 ", 0}));
  // Declarations need no initialisers and allow none.
  EXPECT_EQ(run("int x = 5;\nint main() { }\n").out, report("semicolon expected", 0, "int x = "));
  // A function without a type is not registered.
  EXPECT_EQ(run("f() { }\nint main() { f(); }\n").out, report("not a variable", 1, "\nint main() { f("));
}

TEST(Prescan, StepsOverCharactersThatStartNoToken) {
  EXPECT_EQ(run("#include <none>\nint main() { if (0) { putch('!'); } print(2); }\n"), (result{"2 ", 0}));
  EXPECT_EQ(run("int main() { putch('!'); putch('@'); putch('_'); }\n"), (result{"!@_", 0}));
}

TEST(Prescan, CharacterConstantBracesUpsetTheCount) {
  std::string out = run("int main() { putch('{'); f(); }\nint f() { }\n").out;
  EXPECT_EQ(out.substr(0, 1), "{");  // putch ran before the report
  EXPECT_EQ(out.substr(1), report("not a variable", 0, "in() { putch('{'); f("));
  EXPECT_EQ(run("int main() { putch('}'); }\nint f() { }\n"), (result{"}", 0}));
}

TEST(Prescan, ReadsEveryBodyWithTheTokenizer) {
  // A broken literal in a function that is never called is still found.
  EXPECT_EQ(run("int f() { puts(\"abc\n); }\nint main() { }\n").out,
            report("syntax error", 1, "int f() { puts(\"abc\r"));
  EXPECT_EQ(run("int main() { putch('\"');\n}\n").out, report("syntax error", 1, "main() { putch('\"');\r"));
}

TEST(Prescan, TablesAreBounded) {
  std::string globals, funcs;
  for (int i = 0; i < 100; ++i) globals += "int g" + std::to_string(i) + ";\n";
  for (int i = 0; i < 99; ++i) funcs += "int f" + std::to_string(i) + "() { }\n";
  EXPECT_EQ(run(globals + funcs + "int main() { g99 = 4; print(g99); }\n"), (result{"4 ", 0}));
  EXPECT_EQ(run(globals + "int extra;\nint main() { }\n").out.substr(0, 27), "\ntoo many global variables ");
  EXPECT_EQ(run("int a, b;\n" + funcs + "int f99() { }\nint main() { }\n").out.substr(0, 20),
            "\ntoo many functions ");
}

TEST(ErrorReport, LineNumbersAndContextPiece) {
  const std::string body = "int main()\n{\n  nosuch = 1;\n}\n";
  struct {
    std::string name, text, expected;
  } cases[] = {
      {"CR LF, third line", crlf(body), report("not a variable", 2, "\n  nosuch ")},
      {"bare LF", body, report("not a variable", 0, "\n  nosuch ")},
      {"first byte never counted", crlf("\n" + body), report("not a variable", 2, "\n  nosuch ")},
      {"CR LF after a first line", crlf("\n\n" + body), report("not a variable", 3, "\n  nosuch ")},
      {"broken literal on the CR", crlf("int main()\n{\n  puts(\"ab\n}\n"),
       report("syntax error", 3, "\n  puts(\"ab\r")},
      {"twenty steps back", crlf("int main() { print(1 + 2 + 3 + nosuch); }\n"),
       report("not a variable", 0, "t(1 + 2 + 3 + nosuch)")},
      {"start of the buffer", "int a b;", report("semicolon expected", 0, "int a b;")},
      {"on the terminating zero byte", crlf("int main() {\n  print(").append(""),
       report("no expression present", 1, std::string("\n  print(\0", 10))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_raw(c.text), (result{c.expected, 1}));
  }
}

TEST(ErrorReport, CodesKeepTheirMessages) {
  // Codes are the message table's rows; the first and last of the
  // language's own and the implementation's limits after them.
  struct {
    error_msg code;
    const char* message;
  } rows[] = {{SYNTAX, "syntax error"},
              {PARAM_ERR, "parameter error"},
              {DIV_BY_ZERO, "division by zero"},
              {TOKEN_TOO_LONG, "token too long"},
              {NEST_TOO_DEEP, "nesting too deep"},
              {HOST_FAILED, "host function failed"}};
  for (const auto& row : rows) EXPECT_STREQ(error_messages[row.code], row.message) << row.code;
  EXPECT_EQ(DIV_BY_ZERO, 17);
}

}  // namespace
}  // namespace morvel::test
