// The evaluator's levels and token protocol, and the variable store.
#include <gtest/gtest.h>

#include <optional>

#include "helpers.h"

namespace morvel {

// The variable store by text, and the scope count, which only tests set.
struct store_probe {
  static var_type* slot(interp_state& s, const char* name) { return s.find_slot(s.name_of(name)); }
  static std::optional<int> value(interp_state& s, const char* name) {
    var_type* v = slot(s, name);
    return v ? std::optional<int>(v->value) : std::nullopt;
  }
  // As after n scopes: the next change of scope is the (n + 1)st.
  static void set_scope_count(interp_state& s, unsigned n) { s.scope_generation_ = s.scopes_made_ = n; }
  static position_entry& entry(interp_state& s, std::ptrdiff_t position) { return *s.caches_.at(position); }
  // A local entry named and valued, as decl_local and get_params make one.
  static var_type local(interp_state& s, const char* name, int stored) {
    var_type v{};
    copy_name(v.var_name, name);
    v.name = s.name_of(name);
    v.value = stored;
    return v;
  }
};

namespace test {
namespace {

// The value stored by `x = <expression>;`, or the error it reports.
std::string value_of(const std::string& expression) {
  return outcome(run("int x;\nint main() {\n  x = " + expression + ";\n  print(x);\n}\n"));
}

// The values `x = <expression>;` stores on three passes of a loop, the
// later ones reading cached tokens (i is 0, 1, 2; f both a global and a
// function), or the error it reports.
std::string passes_of(const std::string& expression) {
  return outcome(
      run("int f;\nint f() { return 4; }\nint main() { int i, x;\n"
          "  for (i = 0; i < 3; i = i + 1) { x = " +
          expression + "; print(x); }\n}\n"));
}

TEST(Expressions, ValuesAndErrors) {
  struct {
    std::string expression, expected;
  } cases[] = {
      // Precedence and associativity.
      {"2 + 3 * 4", "14 "},
      {"(2 + 3) * 4", "20 "},
      {"10 - 4 - 3", "3 "},
      {"2 * 3 + 4 * 5", "26 "},
      {"100 / 10 / 5", "2 "},
      {"1 + 2 < 4", "1 "},
      // Division truncates; the remainder follows the left operand.
      {"-7 / 2", "-3 "},
      {"-7 % 2", "-1 "},
      {"7 % -2", "1 "},
      {"7 / -2", "-3 "},
      {"5 / 0", "error: division by zero"},
      {"5 % 0", "error: division by zero"},
      // 32-bit wrapping.
      {"2147483647 + 1", "-2147483648 "},
      {"-2147483647 - 2", "2147483647 "},
      {"65536 * 65536", "0 "},
      {"-2147483648", "-2147483648 "},
      {"-2147483648 / -1", "-2147483648 "},
      {"-2147483648 % -1", "0 "},
      {"2147483648", "-2147483648 "},
      {"4294967301", "5 "},
      // Relations, one per level.
      {"3 < 5", "1 "},
      {"5 <= 3", "0 "},
      {"3 > 2", "1 "},
      {"3 >= 4", "0 "},
      {"3 == 3", "1 "},
      {"3 != 3", "0 "},
      {"-3 < 2", "1 "},
      {"(1 < 2 < 3)", "error: parentheses expected"},
      {"1 < 2 < 3", "error: semicolon expected"},
      // A missing operand before `)` keeps its slot's value.
      {"(1 + 2 + )", "5 "},
      {"(3 + )", "3 "},
      {"(2 * )", "0 "},
      {"(5 < )", "0 "},
      {"(-)", "0 "},
      // Signs.
      {"-(-3)", "3 "},
      {"--3", "error: syntax error"},
      {"-+3", "error: syntax error"},
      {"+3", "3 "},
      // Numbers and character constants.
      {"010", "10 "},
      {"0x1F", "0 "},
      {"12abc", "12 "},
      {"'A'", "65 "},
      {"' '", "32 "},
      {"'''", "39 "},
      {"'\\'", "92 "},
      {"'\xe9'", "-23 "},
      {"'AB'", "error: closing quote expected"},
      // Assignment only to a variable; other tokens are no operators.
      {"q = 4", "error: not a variable"},
      {"2 ^ 3", "error: semicolon expected"},
      {"", "error: syntax error"},
      {"(2", "error: parentheses expected"},
      {"\"s\"", "error: syntax error"},
      {"while", "error: syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(value_of(c.expression), c.expected);
  }
}

TEST(Expressions, StatementForms) {
  struct {
    std::string body, expected;
  } cases[] = {
      {"int a, b; a = b = 7; print(a); print(b);", "7 7 "},
      {"int x; x = 5 /* note */ - 3; print(x);", "5 "},
      {"int x; x = 5 /* note */- 3; print(x);", "2 "},
      {"int x; x = 1 /* note */ ;", "error: syntax error"},
      {"int x; x = /* note */ 5;", "error: syntax error"},
      {"return /* note */ 5;", "error: no expression present"},
      {"int x; x += 1;", "error: syntax error"},
      {"int x; x++;", "error: syntax error"},
      {"int x; x--;", "error: syntax error"},
      {"int x; x = ;", "error: syntax error"},
      {"int x; x = 2 ^ 3;", "error: semicolon expected"},
      {"int x; x == 3;", ""},  // a comparison as a statement
      // The empty token after a comment is put back, the comment is not.
      {"int x; x /* c */ ; print(1);", "1 "},
      {"int x; x = 1 +", "error: syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(outcome(run_main(c.body)), c.expected);
  }
}

TEST(Expressions, AssignedFunctionNameIsCalledAsOperand) {
  EXPECT_EQ(outcome(run("int print;\nint main() { int x; print = 3; x = print; }\n")),
            "error: parentheses expected");
  EXPECT_EQ(outcome(run("int f;\nint f() { return 4; }\nint main() { f = 3; print(f()); }\n")), "4 ");
}

// A parenthesis that opens a nested expression, read again on the passes
// that find its tokens cached: where it ends (a missing operand, a
// comment, a sign, a relation) the caller reads on at the right token.
TEST(Expressions, NestedParenthesesReadAlikeOnEveryPass) {
  struct {
    std::string expression, expected;
  } cases[] = {
      {"((i + )) * 2", "0 2 4 "},        {"((i) /* c */ + 1) * 3", "0 3 6 "}, {"(-(i) * 2) - 1", "-1 -3 -5 "},
      {"((i < 2) + 1) * 5", "10 10 5 "}, {"((7 - (i)) % 4 + (1))", "4 3 2 "}, {"(((i + 1)) )", "1 2 3 "},
      {"1 + (f = i + 5)", "6 7 8 "},  // a variable that a function also names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(passes_of(c.expression), c.expected);
  }
}

// A nested expression read flat up to a right operand it does not take
// (a parenthesis, a sign, a call, a missing operand), on the passes that
// find its tokens cached: the levels go on from that operand with every
// row begun, its left operand, operator and slot.
TEST(Expressions, NestedReadingGoesOnWhereTheFlatReadingStops) {
  struct {
    std::string expression, expected;
  } cases[] = {
      {"(i * 3 * (2))", "0 6 12 "},
      {"(7 - i - (2))", "5 4 3 "},
      {"(i < (2))", "1 1 0 "},
      {"(1 + i * 3 * (2))", "1 7 13 "},
      {"(i == 3 * (1) - 2)", "0 1 0 "},
      {"(i != 1 + (1))", "1 1 0 "},
      {"(i < 1 + 2 * (1) - 2)", "1 0 0 "},
      {"(i + 1 + )", "2 3 4 "},
      {"(2 * i * 3 * )", "0 18 36 "},
      {"(i - 2 * 3 * )", "-18 -17 -16 "},
      {"(i - -i)", "0 2 4 "},
      {"(i * 10 + f())", "4 14 24 "},
      {"((i + 1) * (i + 2) - (i))", "2 5 10 "},
      {"((2 - i) * (3 + (i * (2))))", "6 5 0 "},
      {"(f = i + 2 * (i))", "0 3 6 "},
      {"(9 / (i - 1))", "error: division by zero"},
      {"(6 + 2 * 5 % (2 - i))", "error: division by zero"},
      {"(i - 1 - -)", "0 1 2 "},
      {"(i * 2 * ())", "0 4 8 "},
      {"(2 * (i) + 1 - )", "0 2 4 "},
      {"(i < (1) + 1 - )", "1 0 0 "},
      {"(3 - i * (2) * 2 < 2)", "0 1 1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(passes_of(c.expression), c.expected);
  }
}

TEST(Expressions, ExpressionEndIsPutBackButLoneSemicolonIsConsumed) {
  string_io streams;
  interp_state s(streams.io());
  s.set_text("1 + 2) ; x");
  int value = 0;
  s.eval_exp(value);
  EXPECT_EQ(value, 3);
  EXPECT_STREQ(s.token, ")");
  EXPECT_EQ(s.prog - s.p_buf.get(), 5);  // back on the `)`
  s.get_token();
  s.eval_exp(value);
  EXPECT_EQ(value, 0);
  EXPECT_STREQ(s.token, ";");
  EXPECT_EQ(s.prog - s.p_buf.get(), 8);  // past the `;`
}

TEST(Variables, Scope) {
  struct {
    std::string program, expected;
  } cases[] = {
      {"int x;\nint f() { int x; x = 5; return x; }\nint main() { x = 1; print(f()); print(x); }\n", "5 1 "},
      {"int main() { int a; a = 1; int a; print(a); a = 2; print(a); }\n", "0 2 "},
      {"int main() { if (1) { int a; a = 4; } print(a); }\n", "4 "},
      {"int main() { int a, b, c; print(a + b + c); }\n", "0 "},
      {"int main() { int a = 1; }\n", "error: semicolon expected"},
      {"int main() { char c; c = 300; print(c); }\n", "300 "},
      {"int f() { return y; }\nint main() { int y; y = 2; print(f()); }\n", "error: not a variable"},
      // The first 30 characters of a name are significant.
      {"int abcdefghijklmnopqrstuvwxyz0123X;\nint main() { abcdefghijklmnopqrstuvwxyz0123Y = 5;"
       " print(abcdefghijklmnopqrstuvwxyz0123Z); }\n",
       "5 "},
      {"int abcdefghijklmnopqrstuvwxyz012X;\nint main() { abcdefghijklmnopqrstuvwxyz012Y = 5; }\n",
       "error: not a variable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(outcome(run(c.program)), c.expected);
  }
}

TEST(Variables, SearchOrder) {
  string_io streams;
  interp_state s(streams.io());
  s.set_text("int g, q, g;\r\nint h;\r\n");
  s.prescan();
  auto value = [&](const char* name) { return store_probe::value(s, name); };
  ASSERT_EQ(s.gvar_index, 4);
  s.global_vars[0].value = 1;
  s.global_vars[2].value = 2;
  s.global_vars[3].value = 3;
  EXPECT_EQ(value("g"), 1);  // first global wins
  EXPECT_EQ(value("h"), 3);
  auto entry = [&](const char* name, int stored) { return store_probe::local(s, name, stored); };
  s.local_push(entry("g", 10));  // a caller's entry
  s.func_push(1);
  s.local_push(entry("g", 20));
  s.local_push(entry("g", 30));
  EXPECT_EQ(value("g"), 30);  // most recent entry of the running frame
  s.func_push(s.lvartos);     // a frame with no g of its own
  EXPECT_EQ(value("g"), 1);   // the callers' entries are invisible
  s.local_push(entry("g", 40));
  EXPECT_EQ(value("g"), 40);
  s.lvartos = s.func_pop();
  EXPECT_EQ(value("g"), 30);                     // the running frame's again once its callee returns
  EXPECT_EQ(store_probe::slot(s, ""), nullptr);  // an empty name never matches
  EXPECT_EQ(store_probe::slot(s, "nosuch"), nullptr);
  ASSERT_NE(store_probe::slot(s, "h"), nullptr);
  store_probe::slot(s, "h")->value = 7;
  EXPECT_EQ(s.global_vars[3].value, 7);
}

// The checking build recomputes a cached token and stops at one that no
// longer matches the text; any other build trusts it.
TEST(Caches, CheckingBuildCatchesAWrongEntry) {
  if constexpr (!VERIFY_CACHES) GTEST_SKIP() << "not the checking build";
  string_io streams;
  interp_state s(streams.io());
  s.set_text("12 + 3");
  s.get_token();
  ASSERT_EQ(store_probe::entry(s, 0).number, 12);
  store_probe::entry(s, 0).number = 13;
  s.prog = s.p_buf.get();
  EXPECT_DEATH(s.get_token(), "cache check failed: token entry at offset 0");
}

TEST(Variables, NamesResolveAfterTheScopeCountWraps) {
  string_io streams;
  interp_state s(streams.io());
  s.set_text("int g, h;\r\n");
  s.prescan();
  auto value = [&](const char* name) { return store_probe::value(s, name); };
  s.global_vars[0].value = 5;
  EXPECT_EQ(value("g"), 5);
  // The next change of scope is the 2^32nd: no slot found before it may be
  // taken for the scope after it, and a name never looked up is still found.
  store_probe::set_scope_count(s, ~0u);
  s.local_push(store_probe::local(s, "x", 0));
  s.global_vars[1].value = 6;
  EXPECT_EQ(value("h"), 6);
  EXPECT_EQ(value("g"), 5);
}

TEST(Variables, NamesResolveInTheCallerAfterTheScopeCountWrapsInACall) {
  string_io streams;
  interp_state s(streams.io());
  s.set_text("int g;\r\n");
  s.prescan();
  auto value = [&](const char* name) { return store_probe::value(s, name); };
  auto entry = [&](const char* name, int stored) { return store_probe::local(s, name, stored); };
  s.global_vars[0].value = 1;
  s.func_push(0);  // the caller, with a g of its own
  s.local_push(entry("g", 10));
  EXPECT_EQ(value("g"), 10);
  s.func_push(s.lvartos);  // a callee without one
  EXPECT_EQ(value("g"), 1);
  // The count wraps in a call from the callee: the scopes of the callers
  // are numbered afresh too, and what g resolved to in any is forgotten.
  store_probe::set_scope_count(s, ~0u);
  s.func_push(s.lvartos);
  s.local_push(entry("y", 2));
  EXPECT_EQ(value("g"), 1);
  s.lvartos = s.func_pop();
  EXPECT_EQ(value("g"), 1);
  s.lvartos = s.func_pop();
  EXPECT_EQ(value("g"), 10);
  EXPECT_EQ(value("y"), std::nullopt);
}

TEST(Variables, LocalStackHoldsTwoHundredEntries) {
  // main's call pushes one argument entry, `int i` the second.
  auto loop = [](int passes) {
    return run("int main() { int i; i = 0; while (i < " + std::to_string(passes) +
               ") { int j; i = i + 1; } print(i); }\n");
  };
  EXPECT_EQ(outcome(loop(198)), "198 ");
  EXPECT_EQ(outcome(loop(199)), "error: too many local variables");
}

}  // namespace
}  // namespace test
}  // namespace morvel
