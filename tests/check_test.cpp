// The learner's check, finding by finding: a program that shows each id
// (its place, and what to write instead), a near miss that stays clean,
// and the program with every replacement applied, which the check passes
// and which runs as C would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "check/outline.h"
#include "check_helpers.h"
#include "interp.h"

namespace morvel::test {
namespace {

// Statements run as the body of main, with a few locals declared.
std::string in_main(std::string_view body) {
  return "int main()\n{\n  int a, b, i, n, x;\n" + std::string(body) + "\n  return 0;\n}\n";
}

// One row feeds several tests: its program is checked, compared with what the interpreter reports
// and, if it has an output, repaired and run; its near miss is checked and run. An id may have
// several rows, one for each form of the fault, so the id alone does not name a row.
struct finding_case {
  const char* id;
  bool body;                 // the programs are statements for in_main
  const char* program;       // shows the finding
  int line;                  // where it starts (1-based, as an editor counts)
  // Compared over its own length, so it may be just the start of the text at fault. The programs
  // are converted to CR LF first, which is why no value here spans a line end.
  const char* at;            // the text that starts there
  const char* near_miss;     // a correct program much like it: checked clean
  const char* fixed_output;  // the program with its replacements applied prints this; nullptr: none
};

const finding_case cases[] = {
    {"else-if", true,
     "a = 1;\nif (a == 1) { puts(\"one\"); } else if (a == 2) { puts(\"two\"); }\nputs(\"end\");", 5,
     "else if",
     "a = 1;\nif (a == 1) { puts(\"one\"); } else { if (a == 2) { puts(\"two\"); } }\nputs(\"end\");",
     "one\nend\n"},
    {"unbraced-body", true, "if (a > 0) puts(\"positive\");\nputs(\"end\");", 4, "puts(\"positive\")",
     "if (a > 0) { puts(\"positive\"); }\nputs(\"end\");", "end\n"},
    {"unbraced-body", true, "while (a < 3) a = a + 1;\nprint(a);", 4, "a = a + 1",
     "while (a < 3) { a = a + 1; }\nprint(a);", "3 "},
    {"return-in-loop", false,
     "int first()\n{\n  int i;\n  while (i < 3) {\n    i = i + 1;\n    return i;\n  }\n  return 10;\n}\n\n"
     "int main()\n{\n  print(first());\n  return 0;\n}\n",
     6, "return",
     "int first()\n{\n  int i;\n  while (i < 3) {\n    i = i + 1;\n  }\n  return i;\n}\n\n"
     "int main()\n{\n  print(first());\n  return 0;\n}\n",
     nullptr},
    {"return-in-do", true, "do { return 1; } while (a);", 4, "return", "do { a = a + 1; } while (a < 3);",
     nullptr},
    {"after-return", false,
     "int sign(int n)\n{\n  if (n > 0) {\n    return 1;\n    puts(\"after\");\n  }\n  return 0;\n}\n\n"
     "int main()\n{\n  print(sign(5));\n  return 0;\n}\n",
     5, "puts(\"after\")",
     "int sign(int n)\n{\n  if (n > 0) {\n    puts(\"before\");\n    return 1;\n  }\n  return 0;\n}\n\n"
     "int main()\n{\n  print(sign(5));\n  return 0;\n}\n",
     nullptr},
    {"line-comment", true, "// say hello\nputs(\"hi\");", 4, "// say hello", "/* say hello */\nputs(\"hi\");",
     "hi\n"},
    {"increment", true, "x = 1;\nx++;\nprint(x);", 5, "++", "x = 1;\nx = x + 1;\nprint(x);", "2 "},
    {"increment", true, "x = 1;\n--x;\nprint(x);", 5, "--", "x = 1;\nx = x - 1;\nprint(x);", "0 "},
    {"compound-assignment", true, "x = 5;\nx *= 2 + 1;\nprint(x);", 5,
     "*=", "x = 5;\nx = x * (2 + 1);\nprint(x);", "15 "},
    {"logical-operator", true, "if (!x) { puts(\"zero\"); }", 4, "!", "if (x == 0) { puts(\"zero\"); }",
     "zero\n"},
    {"logical-operator", true, "if (x > 0 && x < 9) { puts(\"digit\"); }", 4, "&&",
     "if (x > 0) { if (x < 9) { puts(\"digit\"); } }", nullptr},
    {"initialiser", true, "int y = 5;\nprint(y);", 4, "=", "int y;\ny = 5;\nprint(y);", "5 "},
    {"initialiser", false, "int limit = 3;\n\nint main()\n{\n  print(limit);\n  return 0;\n}\n", 1, "=",
     "int limit;\n\nint main()\n{\n  limit = 3;\n  print(limit);\n  return 0;\n}\n", nullptr},
    {"void", false, "void hello()\n{\n  puts(\"hi\");\n}\n\nint main()\n{\n  hello();\n  return 0;\n}\n", 1,
     "void", "int hello()\n{\n  puts(\"hi\");\n  return 0;\n}\n\nint main()\n{\n  hello();\n  return 0;\n}\n",
     "hi\n"},
    {"void", false, "int main(void)\n{\n  puts(\"hi\");\n  return 0;\n}\n", 1, "void",
     "int main()\n{\n  puts(\"hi\");\n  return 0;\n}\n", "hi\n"},
    {"preprocessor", false, "#include <stdio.h>\nint main()\n{\n  puts(\"hi\");\n  return 0;\n}\n", 1,
     "#include", "int main()\n{\n  puts(\"hi\");\n  return 0;\n}\n", "hi\n"},
    {"printf", true, "printf(\"hi\\n\");", 4, "printf", "puts(\"hi\");", "hi\n"},
    {"print-arguments", true, "x = 3;\nprint(x, x + 1);", 5, "print(x,", "x = 3;\nprint(x);\nprint(x + 1);",
     "3 4 "},
    {"print-in-expression", true, "if (print(1) == 0) { puts(\"x\"); }", 4, "print(1)", "print(1);", nullptr},
    {"puts-argument", true, "puts(5);", 4, "5", "print(5);", nullptr},
    {"putch-expression", true, "x = putch(72) + 1;", 4, "+", "x = putch(72);\nx = x + 1;", nullptr},
    {"unknown-function", true, "x = twice(2);", 4, "twice", "x = 2 * 2;", nullptr},
    {"unknown-name", true, "y = 3;", 4, "y", "x = 3;", nullptr},
    {"argument-count", false,
     "int add(int a, int b)\n{\n  return a + b;\n}\n\nint main()\n{\n  print(add(1));\n  return 0;\n}\n", 8,
     "add(1)",
     "int add(int a, int b)\n{\n  return a + b;\n}\n\nint main()\n{\n  print(add(1, 2));\n  return 0;\n}\n",
     nullptr},
    {"argument-count", false,
     "int add(int a, int b)\n{\n  return a + b;\n}\n\nint main()\n{\n  print(add(1, 2, 3));\n  return "
     "0;\n}\n",
     8, "add(1, 2, 3)",
     "int add(int a, int b)\n{\n  return a + b;\n}\n\nint main()\n{\n  print(add(1, 2));\n  return 0;\n}\n",
     nullptr},
    {"no-main", false, "int start()\n{\n  return 0;\n}\n", 1, "int start", "int main()\n{\n  return 0;\n}\n",
     nullptr},
    {"missing-type", false,
     "hello()\n{\n  puts(\"hi\");\n  return 0;\n}\n\nint main()\n{\n  hello();\n  return 0;\n}\n", 1, "hello",
     "int hello()\n{\n  puts(\"hi\");\n  return 0;\n}\n\nint main()\n{\n  hello();\n  return 0;\n}\n",
     "hi\n"},
    {"main-parameters", false, "int main(int argc)\n{\n  puts(\"hi\");\n  return 0;\n}\n", 1, "(int argc)",
     "int main()\n{\n  puts(\"hi\");\n  return 0;\n}\n", "hi\n"},
    {"reserved-name", true, "int getnum;\ngetnum = 4;", 4, "getnum", "int count;\ncount = 4;", nullptr},
    {"reserved-name", false,
     "int print(int n)\n{\n  return n;\n}\n\nint main()\n{\n  print(1);\n  return 0;\n}\n", 1, "print",
     "int show(int n)\n{\n  print(n);\n  return n;\n}\n\nint main()\n{\n  show(1);\n  return 0;\n}\n",
     nullptr},
    {"unreachable-code", false, "int main()\n{\n  return 0;\n}\nputs(\"bye\");\n", 5, "puts",
     "int main()\n{\n  puts(\"bye\");\n  return 0;\n}\n", nullptr},
    {"nested-block", true, "{ puts(\"inner\"); }\nputs(\"after\");", 4, "{",
     "if (1) { puts(\"inner\"); }\nputs(\"after\");", "inner\nafter\n"},
    {"chained-comparison", true, "print(1 < 2 < 3);", 4, "<", "print((1 < 2) < 3);", "1 "},
    {"comment-placement", true, "x = 5 /* five */ - 3;\nprint(x);", 4, "/* five */",
     "x = 5 - 3; /* five minus three */\nprint(x);", nullptr},
    {"comment-placement", false, "int main() /* the start */\n{\n  return 0;\n}\n", 1, "/* the start */",
     "/* the start */\nint main()\n{\n  return 0;\n}\n", nullptr},
    {"for-clause", true, "for (;i < 3; i = i + 1) { print(i); }", 4, ";i",
     "for (; i < 3; i = i + 1) { print(i); }", "0 1 2 "},
    {"for-clause", true, "for (i = 0; ; i = i + 1) { print(i); }", 4, "(i = 0",
     "for (i = 0; i < 3; i = i + 1) { print(i); }", nullptr},
    {"string-operand", true, "x = \"abc\";", 4, "\"abc\"", "puts(\"abc\");", nullptr},
    {"escape-sequence", true, "putch('\\n');", 4, "'\\n'", "putch(10);", "\n"},
    {"escape-sequence", true, "puts(\"tab\\there\");", 4, "\\t", "puts(\"tab here\");", nullptr},
    {"char-constant", true, "putch('ab');", 4, "'ab'", "putch('a');", nullptr},
    {"local-in-loop", true, "while (i < 3) {\n  int t;\n  t = i;\n  i = i + 1;\n}", 5, "int t;",
     "int t;\nwhile (i < 3) {\n  t = i;\n  i = i + 1;\n}", nullptr},
    {"unsupported-keyword", true, "while (1) { break; }", 4, "break", "while (i < 1) { i = 1; }", nullptr},
    {"bitwise-operator", true, "x = 6 ^ 3;", 4, "^", "x = 6 - 3;", nullptr},
    {"conditional-operator", true, "x = a > 0 ? 1 : 2;", 4, "?", "if (a > 0) { x = 1; } else { x = 2; }",
     nullptr},
    {"array", true, "int v[3];", 4, "[", "int v0, v1, v2;", nullptr},
    {"pointer", true, "int *p;", 4, "*", "int p;", nullptr},
    {"double-sign", true, "x = - -3;", 4, "-3", "x = -(-3);", nullptr},
    {"missing-operand", true, "x = ;", 4, ";", "x = 0;", nullptr},
    {"missing-semicolon", true, "x = 1\nprint(x);", 5, "print", "x = 1;\nprint(x);", nullptr},
    {"unknown-character", true, "x = 3 $ 4;", 4, "$", "x = 3 * 4;", nullptr},
    {"builtin-call", true, "x = getche;", 4, "getche", "x = getche();", nullptr},
    {"stray-else", true, "x = 1;\nelse { puts(\"x\"); }", 5, "else",
     "if (x) { x = 1; } else { puts(\"x\"); }", nullptr},
    {"word-runs-on", true, "if (a) { puts(\"a\"); }else{ puts(\"b\"); }", 4, "else{",
     "if (a) { puts(\"a\"); } else { puts(\"b\"); }", "b\n"},
    {"unbalanced-paren", true, "x = (1 + 2;\nprint(x);", 4, "(", "x = (1 + 2);\nprint(x);", nullptr},
    {"unbalanced-paren", true, "x = (1 + 2));\nprint(x);", 4, ")", "x = (1 + 2);\nprint(x);", nullptr},
    {"unclosed-string", true, "puts(\"hello);", 4, "\"hello);", "puts(\"hello\");", "hello\n"},
    {"unclosed-string", true, "putch('\"');", 4, "'\"'", "putch(34);", "\""},
    {"brace-constant", true, "putch('{');", 4, "'{'", "putch(123);", "{"},
    {"unclosed-comment", true, "/* the end\nputs(\"x\");", 4, "/*", "/* the end */\nputs(\"x\");", nullptr},
    {"missing-brace", false,
     "int one()\n{\n  if (1) {\n    return 1;\n  \n}\n\nint main()\n{\n  print(one());\n  return 0;\n}\n", 8,
     "int main",
     "int one()\n{\n  if (1) {\n    return 1;\n  }\n}\n\nint main()\n{\n  print(one());\n  return 0;\n}\n",
     "1 "},
    {"extra-brace", false,
     "int main()\n{\n  if (1) {\n    puts(\"a\");\n  }}\n  puts(\"b\");\n  return 0;\n}\n", 5, "}",
     "int main()\n{\n  if (1) {\n    puts(\"a\");\n  }\n  puts(\"b\");\n  return 0;\n}\n", "a\nb\n"},
    {"forward-declaration", false,
     "int seven();\n\nint main()\n{\n  print(seven());\n  return 0;\n}\n\nint seven()\n{\n  return 7;\n}\n",
     1, "int seven();",
     "int main()\n{\n  print(seven());\n  return 0;\n}\n\nint seven()\n{\n  return 7;\n}\n", "7 "},
    {"duplicate-function", false,
     "int f()\n{\n  return 1;\n}\n\nint f()\n{\n  return 2;\n}\n\nint main()\n{\n  print(f());\n  return "
     "0;\n}\n",
     6, "f()", "int f()\n{\n  return 1;\n}\n\nint main()\n{\n  print(f());\n  return 0;\n}\n", nullptr},
    {"parameter-type", false,
     "int twice(n)\n{\n  return 2 * n;\n}\n\nint main()\n{\n  print(twice(2));\n  return 0;\n}\n", 1, "n)",
     "int twice(int n)\n{\n  return 2 * n;\n}\n\nint main()\n{\n  print(twice(2));\n  return 0;\n}\n",
     nullptr},
};

// An offset at or past the end gives an empty string, where substr would throw for one past the
// end, so a misplaced finding fails the comparison and shows its trace. Close to the end substr
// returns fewer than n bytes.
std::string text_at(const std::string& text, const found& f, std::size_t n) {
  return f.start.offset < text.size() ? text.substr(f.start.offset, n) : "";
}

// Wants the row's id among the findings, at the right line and text. Other findings may stand
// beside it, and of several with the same id the first is the one looked at.
TEST(Check, EachFindingAtItsCause) {
  for (const finding_case& c : cases) {
    std::string program = c.body ? in_main(c.program) : c.program;
    SCOPED_TRACE(std::string(c.id) + ":\n" + program);
    // With CR LF text the line ends add no finding of their own. Offsets point into this converted
    // copy, so text_at must be given text and not program.
    std::string text = crlf(program);
    auto all = check_raw(text);
    auto it = std::find_if(all.begin(), all.end(), [&](const found& f) { return f.id == c.id; });
    // This has to be an ASSERT, since the lines below dereference the iterator. It also leaves the
    // whole test, so rows after the first one that fails here are not tried in that run.
    ASSERT_NE(it, all.end()) << describe(all);
    EXPECT_EQ(it->start.line, c.line) << describe(all);
    EXPECT_EQ(text_at(text, *it, std::strlen(c.at)), c.at) << describe(all);
    EXPECT_FALSE(it->message.empty());
    // Equal offsets pass, so an empty range is allowed; a reversed one fails.
    EXPECT_LE(it->start.offset, it->end.offset);
  }
}

// Guards against a check that flags correct code. The described findings are compared with an
// empty string, rather than counted, so that a failure prints them. Running the program as well
// shows that the interpreter accepts what the row calls correct.
TEST(Check, NearMissesAreClean) {
  for (const finding_case& c : cases) {
    std::string program = c.body ? in_main(c.near_miss) : c.near_miss;
    SCOPED_TRACE(std::string(c.id) + " near miss:\n" + program);
    EXPECT_EQ(describe(complaints(check(program))), "");
    result r = run(program);
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

// The output must be the one C would give, not just free of complaints. In the compound-assignment
// row x is 5 and x *= 2 + 1 has to print 15: a replacement without parentheses, x = x * 2 + 1,
// would print 11.
TEST(Check, ReplacementsGiveAProgramThatRunsAsCWould) {
  for (const finding_case& c : cases) {
    // Rows with nullptr expect no repaired program, and they must be skipped before the expected
    // result below is built from the pointer.
    if (!c.fixed_output) continue;
    std::string program = c.body ? in_main(c.program) : c.program;
    SCOPED_TRACE(std::string(c.id) + ":\n" + program);
    std::string fixed = apply_replacements(crlf(program));
    // One round of replacements has to be enough: one that itself draws a complaint fails here.
    // The repaired text has its final bytes already, so the raw helpers take it as it stands.
    EXPECT_EQ(describe(complaints(check_raw(fixed))), "") << fixed;
    result r = run_raw(fixed);
    EXPECT_EQ(r, (result{c.fixed_output, 0})) << fixed;
  }
}

// Where the interpreter reports an error, the finding carries its message.
TEST(Check, InterpreterMessagesAreTheInterpretersOwn) {
  std::vector<std::string> known(error_messages, error_messages + ERROR_COUNT);
  // This message is the driver's own, printed outside the format of the error reports, so it is
  // added to the messages of the table.
  known.push_back("main() not found.");
  for (const finding_case& c : cases) {
    std::string program = c.body ? in_main(c.program) : c.program;
    for (const found& f : check(program)) {
      if (f.interpreter.empty()) continue;
      EXPECT_NE(std::find(known.begin(), known.end(), f.interpreter), known.end())
          << c.id << ": " << f.interpreter;
    }
  }
}

// The check's interpreter message is the report morvel gives, where the
// finding is the program's only fault.
TEST(Check, TheRunReportsWhatTheFindingSays) {
  for (const finding_case& c : cases) {
    std::string program = c.body ? in_main(c.program) : c.program;
    auto all = complaints(check(program));
    // With two or more complaints it would be open which of them the run meets first, so those
    // programs are left out, as are findings with no interpreter message to compare.
    if (all.size() != 1 || all[0].interpreter.empty()) continue;
    SCOPED_TRACE(std::string(c.id) + ":\n" + program);
    result r = run(program, "", 100000);
    if (all[0].interpreter == "main() not found.") {
      // Here the message is the whole output, with no place or context after it as in an error
      // report, so it is compared directly and not through message_of.
      EXPECT_EQ(r.out, "main() not found.\n");
    } else {
      EXPECT_EQ(message_of(r), all[0].interpreter) << r.out;
    }
  }
}

}  // namespace
}  // namespace morvel::test

namespace morvel::test {
namespace {

// A call needs a callback, and the text may be null if its length is 0. A refused call gives -1,
// which keeps it apart from the number of findings.
TEST(CheckApi, BadCallsAreRefused) {
  auto ignore = [](void*, const morvel_finding*) {};
  EXPECT_EQ(morvel_check("x", 1, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(morvel_check(nullptr, 3, nullptr, ignore, nullptr), -1);
  EXPECT_EQ(morvel_check(nullptr, 0, nullptr, ignore, nullptr), 1);  // an empty text has no main
  morvel_check_options small{};
  small.size = 1;  // older than the lf field: the defaults
  // Set, but expected to have no effect, because size says the struct ends before this field. If
  // it were honoured, the bare line feeds below would be read as CR LF and their finding would be
  // gone, so the last call would not return 1.
  small.lf = 1;
  EXPECT_EQ(check_raw("int main()\n{\n  return 0;\n}\n").size(), 1u);
  std::string lf = "int main()\n{\n  return 0;\n}\n";
  EXPECT_EQ(morvel_check(lf.data(), lf.size(), &small, ignore, nullptr), 1);
}

// Editor positions: LF, CR LF and a lone CR each end one line; columns
// count bytes; offsets are the caller's.
TEST(CheckApi, PositionsAreAnEditors) {
  // The place is the same for the three line ends while the offset moves. With a one-byte end, x
  // follows 10 bytes of heading, an end, the brace, an end and two spaces, which is offset 15;
  // with CR LF it is 17. Line and column are 3 and 3 each time.
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string text =
        std::string("int main()") + end + "{" + end + "  x = 1;" + end + "  return 0;" + end + "}" + end;
    SCOPED_TRACE(end);
    // The lf option is on for bare line feeds alone; the other two kinds of line end are passed
    // without it.
    auto all = check_raw(text, std::string(end) == "\n");
    auto it = std::find_if(all.begin(), all.end(), [](const found& f) { return f.id == "unknown-name"; });
    ASSERT_NE(it, all.end()) << describe(all);
    EXPECT_EQ(it->start.line, 3);
    EXPECT_EQ(it->start.column, 3);
    EXPECT_EQ(text.substr(it->start.offset, 1), "x");
    // The end offset is exclusive: a name of one byte ends one past its start.
    EXPECT_EQ(it->end.offset, it->start.offset + 1);
  }
}

// With lf, bare LF line ends are read as CR LF, as morvel-trace --lf does:
// no line-end finding, and places are still the caller's bytes.
TEST(CheckApi, LfReadsBareLineFeedsAsCrLf) {
  std::string text =
      "int main()\n{\n  if (1) { puts(\"a\"); }\n  else\n  {\n    puts(\"b\");\n  }\n  return 0;\n}\n";
  // The same bytes are checked twice and only the option differs, so the line-end finding can be
  // put down to it.
  auto plain = check_raw(text);
  EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [](const found& f) { return f.id == "lf-line-ends"; }))
      << describe(plain);
  EXPECT_EQ(describe(complaints(check_raw(text, true))), "");
}

// The result is longer than at_least, because the loop stops at the first size that reaches it and
// 29 bytes of ending follow. For 9900 the loop stops at 9909 and the program has 9938 bytes; for
// 10100 it has 10134.
std::string long_program(std::size_t at_least) {
  std::string p = "int main()\r\n{\r\n  int x;\r\n";
  while (p.size() < at_least) p += "  x = x + 1;\r\n";
  return p + "  print(x);\r\n  return 0;\r\n}\r\n";
}

// The check's built-ins (which the language server and the debug adapter
// use too) are the interpreter's, in the order it searches them.
TEST(CheckApi, BuiltinsAreTheInterpretersOwn) {
  // The sizes must agree before the loop below indexes both tables, hence the ASSERT. The row
  // after the last built-in has an empty name, which marks the end of the interpreter's table.
  ASSERT_EQ(std::size(check::builtin_names), static_cast<std::size_t>(BUILTIN_COUNT));
  for (int i = 0; i < BUILTIN_COUNT; ++i) EXPECT_STREQ(check::builtin_names[i], intern_func[i].f_name) << i;
  EXPECT_STREQ(intern_func[BUILTIN_COUNT].f_name, "");
}

TEST(CheckApi, TheCutAt9999BytesIsNamed) {
  std::string p = long_program(10100);
  auto all = check_raw(p);
  auto it = std::find_if(all.begin(), all.end(), [](const found& f) { return f.id == "text-cut"; });
  ASSERT_NE(it, all.end()) << describe(all);
  EXPECT_EQ(it->severity, MORVEL_SEVERITY_ERROR);
  // Offsets count from 0, so 9999 is the first byte that is not loaded, and the finding covers
  // everything from there to the end of the text.
  EXPECT_EQ(it->start.offset, 9999u);
  EXPECT_EQ(it->end.offset, p.size());
  // 9,999 bytes load whole; a Ctrl-Z after them is dropped, not cut.
  std::string fits = long_program(9900);
  // Pads with spaces just before the last three bytes, the closing brace and its CR LF, so the
  // program stays correct. The count is unsigned and would wrap if the program were already over
  // 9,999 bytes; from 9938 it adds 61.
  fits.insert(fits.size() - 3, std::string(9999 - fits.size(), ' '));
  ASSERT_EQ(fits.size(), 9999u);
  EXPECT_EQ(describe(complaints(check_raw(fits))), "");
  EXPECT_EQ(describe(complaints(check_raw(fits + "\x1a"))), "");
}

// A text that grows past the limit when its line ends are converted.
TEST(CheckApi, ConversionThatGrowsPastTheLimitIsNamed) {
  // The text is under the limit as it stands: 9,837 bytes in 759 lines. Each line end gains a byte
  // when converted, which makes 10,596, so the cut is due to the conversion alone.
  std::string p = "int main()\n{\n  int x;\n";
  while (p.size() < 9800) p += "  x = x + 1;\n";
  p += "  print(x);\n  return 0;\n}\n";
  auto all = check_raw(p, true);
  auto it = std::find_if(all.begin(), all.end(), [](const found& f) { return f.id == "text-cut"; });
  ASSERT_NE(it, all.end()) << describe(all);
  EXPECT_NE(it->message.find("converted"), std::string::npos);
  // The place must be in the caller's bytes. An offset counted in the converted text, such as
  // 9999, would lie past the end of these 9,837 bytes and fail here.
  EXPECT_LT(it->start.offset, p.size());
}

TEST(CheckApi, AZeroByteEndsTheText) {
  std::string p = crlf("int main()\n{\n  return 0;\n}\n");
  // The length is given because a string built from the literal alone would stop at the zero byte
  // and add nothing.
  p += std::string("\0junk", 5);
  auto all = check_raw(p);
  ASSERT_EQ(all.size(), 1u) << describe(all);
  EXPECT_EQ(all[0].id, "zero-byte");
  // The finding starts at the zero byte itself, five bytes before the end. The junk after it
  // brings no finding of its own, as the count of one above shows.
  EXPECT_EQ(all[0].start.offset, p.size() - 5);
  EXPECT_TRUE(all[0].replaces);
}

// Hostile texts: findings or a clean report of the cut, never a crash,
// and places within the text.
TEST(CheckApi, HostileTextsGiveFindingsWithinTheText) {
  std::vector<std::string> texts;
  texts.push_back(std::string(10 * 1024 * 1024, 'x'));
  std::string binary;
  // 7919 is odd, so its multiples run through all 256 byte values in every stretch of 256. The
  // largest product is about 158 million, which fits an int.
  for (int i = 0; i < 20000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  texts.push_back(binary);
  texts.push_back(std::string(30000, '('));
  // This text and the next two stay under 9,999 bytes, so their nesting is loaded whole: 9,000
  // open parentheses, 9,000 open braces, then 4,000 braces opened and closed again.
  texts.push_back("int main()\r\n{\r\n  x = " + std::string(9000, '(') + "1;\r\n}\r\n");
  texts.push_back("int main()\r\n" + std::string(9000, '{'));
  texts.push_back("int main()\r\n{\r\n" + std::string(4000, '{') + std::string(4000, '}') + "}\r\n");
  std::string ifs = "int main()\r\n{\r\n";
  // Each round adds 9 bytes, so 2,000 rounds make some 18,000 and the load limit falls among the
  // nested blocks.
  for (int i = 0; i < 2000; ++i) ifs += "if (1) { ";
  texts.push_back(ifs);
  texts.push_back(std::string(5000, '"') + "\r\n" + std::string(5000, '\''));
  texts.push_back(std::string(9999, '\n'));
  texts.push_back(std::string(20000, '\r'));
  texts.push_back("/*" + std::string(20000, '*'));
  for (const std::string& t : texts) {
    auto all = check_raw(t);
    EXPECT_FALSE(all.empty());
    // A caller may use these offsets to slice its own text, so the end may equal the size but not
    // pass it. Lines and columns count from 1.
    for (const found& f : all) {
      EXPECT_LE(f.start.offset, f.end.offset) << f.id;
      EXPECT_LE(f.end.offset, t.size()) << f.id;
      EXPECT_GE(f.start.line, 1);
      EXPECT_GE(f.start.column, 1);
    }
  }
}

// Several threads at once: each call has its own state.
TEST(CheckApi, ThreadsCheckAtOnce) {
  std::string program = crlf("int main()\n{\n  int x;\n  x++;\n  return 0;\n}\n");
  std::vector<std::thread> threads;
  // Shared by the four threads, hence atomic. It is compared after the joins, when the 800 checks
  // are done.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto all = check_raw(program);
        // The size is tested first, so all[0] is not read when there are no findings.
        if (all.size() != 1 || all[0].id != "increment") ++wrong;
      }
    });
  // The threads hold references to program and wrong, so they must end before those go out of
  // scope; a thread destroyed without a join would also end the process.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace morvel::test

namespace morvel::test {
namespace {

// For programs that are built by repetition or whose line ends are the point. The text goes to the
// check byte for byte, so these cases must write their own CR LF, unlike the rows of the table
// above.
struct generated_case {
  std::string id;
  std::string text;          // the file's bytes as they stand
  std::size_t offset;        // where the finding starts
  std::string near_miss;     // bytes too
  std::string fixed_output;  // after the replacements; "" for none
};

// Names count from 0, so globals(101) ends with g100, the first one over a limit of 100.
std::string globals(int n) {
  std::string p;
  for (int i = 0; i < n; ++i) p += "int g" + std::to_string(i) + ";\r\n";
  return p;
}

// Gives n complete functions but no main; adding simple_main makes n + 1.
std::string functions(int n) {
  std::string p;
  for (int i = 0; i < n; ++i) p += "int f" + std::to_string(i) + "()\r\n{\r\n  return 0;\r\n}\r\n";
  return p;
}

// Builds a function of n parameters and a main that calls it with 0, 1, 2 and so on. It returns
// p0, so a run that gets through prints 0. n must be at least 1, or p0 is not declared.
std::string parameters(int n) {
  std::string list, args;
  for (int i = 0; i < n; ++i) {
    list += std::string(i ? ", " : "") + "int p" + std::to_string(i);
    args += std::string(i ? ", " : "") + std::to_string(i);
  }
  return "int f(" + list + ")\r\n{\r\n  return p0;\r\n}\r\n\r\nint main()\r\n{\r\n  print(f(" + args +
         "));\r\n  return 0;\r\n}\r\n";
}

const char* const simple_main = "int main()\r\n{\r\n  return 0;\r\n}\r\n";

std::vector<generated_case> generated_cases() {
  // The clash below needs two names that agree in their first 30 characters and differ in the
  // next. One such name by itself is the near miss, so length alone is no finding.
  std::string name30(30, 'a');
  std::vector<generated_case> c;
  // Offset 10 is the first line end, right after the 10 bytes of the heading; the case below
  // starts there too.
  c.push_back({"lf-line-ends", "int main()\n{\n  puts(\"a\");\n  return 0;\n}\n", 10,
               crlf("int main()\n{\n  puts(\"a\");\n  return 0;\n}\n"), "a\n"});
  c.push_back({"cr-cr-lf", "int main()\r\r\n{\r\r\n  puts(\"a\");\r\r\n  return 0;\r\r\n}\r\r\n", 10,
               crlf("int main()\n{\n  puts(\"a\");\n  return 0;\n}\n"), "a\n"});
  std::string g101 = globals(101) + simple_main;
  c.push_back({"limit-globals", g101, g101.find("g100"), globals(100) + simple_main, ""});
  // With 100 functions before it, main is the one too many, and so the finding is placed at main.
  // The near miss has 99 and main, exactly 100.
  std::string f101 = functions(100) + simple_main;
  c.push_back({"limit-functions", f101, f101.find("main"), functions(99) + simple_main, ""});
  std::string p32 = parameters(32);
  // The first match of the search is the definition, since the call in main comes later.
  c.push_back({"limit-parameters", p32, p32.find("f("), parameters(31), ""});
  std::string clash = "int " + name30 + "x, " + name30 + "y;\r\n" + simple_main;
  c.push_back({"long-name", clash, 4, "int " + name30 + "x;\r\n" + simple_main, ""});
  std::string digits(80, '1');
  std::string too_long = "int main()\r\n{\r\n  int x;\r\n  x = " + digits + ";\r\n  return 0;\r\n}\r\n";
  c.push_back({"token-too-long", too_long, too_long.find(digits),
               "int main()\r\n{\r\n  int x;\r\n  x = 111;\r\n  return 0;\r\n}\r\n", ""});
  return c;
}

// Compares the exact offset instead of a line and text, since line ends are themselves at fault in
// some cases. An empty fixed_output ends the case after the near miss has been checked and run.
TEST(Check, GeneratedCasesShowTheirFinding) {
  for (const generated_case& c : generated_cases()) {
    SCOPED_TRACE(c.id);
    auto all = check_raw(c.text);
    auto it = std::find_if(all.begin(), all.end(), [&](const found& f) { return f.id == c.id; });
    ASSERT_NE(it, all.end()) << describe(all);
    EXPECT_EQ(it->start.offset, c.offset) << describe(all);
    EXPECT_EQ(describe(complaints(check_raw(c.near_miss))), "");
    EXPECT_EQ(run_raw(c.near_miss).status, 0);
    if (c.fixed_output.empty()) continue;
    std::string fixed = apply_replacements(c.text);
    EXPECT_EQ(describe(complaints(check_raw(fixed))), "");
    EXPECT_EQ(run_raw(fixed), (result{c.fixed_output, 0}));
  }
}

// The interpreter reports the limits the check names.
TEST(Check, LimitsAreTheInterpreters) {
  // Uses the same programs as the generated cases, so a limit changed in the interpreter but not
  // in the check shows up here. The last line stands on the allowed side: 31 parameters pass and
  // the call prints p0, which is 0.
  EXPECT_EQ(message_of(run_raw(globals(101) + simple_main)), "too many global variables");
  EXPECT_EQ(message_of(run_raw(functions(100) + simple_main)), "too many functions");
  EXPECT_EQ(message_of(run_raw(parameters(32))), "parameter error");
  EXPECT_EQ(run_raw(parameters(31)), (result{"0 ", 0}));
}

TEST(Check, NestingTooDeepToFollowIsANote) {
  // The parentheses balance and the program is correct, so the depth of 400 is the one thing to
  // report, and it is a note and not an error.
  std::string deep = "int main()\r\n{\r\n  int x;\r\n  x = " + std::string(400, '(') + "1" +
                     std::string(400, ')') + ";\r\n  return 0;\r\n}\r\n";
  auto all = check_raw(deep);
  ASSERT_EQ(all.size(), 1u) << describe(all);
  EXPECT_EQ(all[0].id, "deep-nesting");
  EXPECT_EQ(all[0].severity, MORVEL_SEVERITY_NOTE);
  // The limit it names is this build's (the web build's is smaller).
  std::string limit = std::to_string(NEST_LIMIT);
  // Writes the number as the message does, with a comma for thousands: 1000 becomes 1,000 and 400
  // stays as it is. One comma is enough up to six digits.
  if (limit.size() > 3) limit.insert(limit.size() - 3, ",");
  EXPECT_NE(all[0].message.find("morvel stops at " + limit + " levels"), std::string::npos) << all[0].message;
}

}  // namespace
}  // namespace morvel::test

namespace morvel::test {
namespace {

// The manual's list of findings: each ```c check ID block (statements run
// as the body of in_main's main, or a whole program with `program`) shows
// that id and no other, and every id the tables show is in the list.
TEST(Check, TheManualsExamplesShowTheirFinding) {
  // The path is built from the source directory, so the test does not depend on where it is
  // started.
  std::ifstream file(MORVEL_SOURCE_DIR "/README.md");
  std::string line, block, info, manual;
  bool inside = false;
  std::vector<std::string> shown;
  for (int number = 1; std::getline(file, line); ++number) {
    manual += line + "\n";
    // A fence counts when it starts the line. Other lines are collected while inside a block, and
    // manual keeps the whole text for the search at the end.
    if (line.rfind("```", 0) != 0) {
      if (inside) block += line + "\n";
      continue;
    }
    // A block is checked when its closing fence is reached: inside is still true and info still
    // holds the words of the opening fence. The line number in the trace is therefore that of the
    // closing fence.
    if (inside && info.rfind("c check ", 0) == 0) {
      std::istringstream words(info.substr(8));
      std::string id, kind;
      words >> id >> kind;
      std::string program = kind == "program" ? block : in_main(block);
      SCOPED_TRACE("README.md line " + std::to_string(number) + ", " + id + ":\n" + program);
      auto all = complaints(check(program));
      // Needed beside the loop, which would pass without a test if the example drew no complaint.
      EXPECT_FALSE(all.empty());
      for (const found& f : all) EXPECT_EQ(f.id, id) << describe(all);
      shown.push_back(id);
    }
    // Each fence flips the state, so fences must come in pairs: one left open would turn the text
    // after it into blocks.
    inside = !inside;
    info = line.substr(3);
    block.clear();
  }
  // Without this a manual that could not be opened, or whose fences were renamed, would give no
  // examples and no failure in the loop above.
  EXPECT_GE(shown.size(), 50u);
  std::vector<std::string> ids;
  for (const finding_case& c : cases) ids.push_back(c.id);
  for (const generated_case& c : generated_cases()) ids.push_back(c.id);
  ids.push_back("deep-nesting");
  for (const std::string& id : ids) {
    // An id is listed if one of its examples was checked or if it stands in backquotes somewhere
    // in the manual, which covers ids that have no example block.
    bool listed = std::find(shown.begin(), shown.end(), id) != shown.end() ||
                  manual.find("`" + id + "`") != std::string::npos;
    EXPECT_TRUE(listed) << id << " is not in the manual's list";
  }
}

}  // namespace
}  // namespace morvel::test
