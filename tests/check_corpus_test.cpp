// No false alarms: every program that behaves as C would is checked clean
// (notes allowed): the examples, the benchmarks, the manual's programs that
// show no trap, and random valid programs of the kind the differential
// tools generate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "check_helpers.h"

namespace morvel::test {
namespace {

// Binary mode keeps line endings as stored, so check_raw sees the file's own bytes. A file that
// cannot be opened yields an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CheckCorpus, ExamplesAndBenchmarksAreClean) {
  int seen = 0;
  for (const char* dir : {"/examples", "/bench"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MORVEL_SOURCE_DIR) + dir)) {
      if (entry.path().extension() != ".c") continue;
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(describe(complaints(check_raw(read_file(entry.path())))), "");
      ++seen;
    }
  }
  // Without a lower bound the test would pass with nothing checked, for example if the .c files
  // moved into subdirectories, which the iterator does not enter.
  EXPECT_GE(seen, 17);
}

// The manual's program blocks, outside the sections that show morvel's
// traps and its error reports on purpose.
TEST(CheckCorpus, TheManualsCorrectProgramsAreClean) {
  std::ifstream readme(MORVEL_SOURCE_DIR "/README.md");
  std::string line, section, block;
  bool inside = false, wanted = false;
  int seen = 0;
  for (int number = 1; std::getline(readme, line); ++number) {
    if (line.rfind("## ", 0) == 0) section = line;
    if (line.rfind("```", 0) == 0) {
      if (inside && wanted) {
        // A block without its own main is a fragment, so it is wrapped in one before the check.
        std::string text =
            block.find("int main") == std::string::npos ? "int main() {\n" + block + "}\n" : block;
        SCOPED_TRACE("README.md before line " + std::to_string(number) + ":\n" + text);
        EXPECT_EQ(describe(complaints(check(text))), "");
        ++seen;
      }
      // Runs at opening and closing fences alike, and must come before inside flips: !inside picks
      // the opening fence, and a closing one resets wanted to false. Two excluded headings must
      // match in full, the third only by its beginning.
      wanted = !inside && line == "```c" && section != "## Behaviours a C programmer will not expect" &&
               section != "## Error reports" && section.rfind("## Watching a run", 0) != 0;
      inside = !inside;
      block.clear();
    } else if (inside) {
      block += line + "\n";
    }
  }
  EXPECT_GE(seen, 6);
}

// Random programs that behave as C would: globals, functions with the
// right number of arguments, braced bodies, loops that end by their
// condition, returns last in the function body, one comparison per level,
// comments between statements.
class program_maker {
 public:
  explicit program_maker(unsigned seed) : rng_(seed) {}

  std::string program() {
    std::string p = "/* generated */\nint g, h;\n\n";
    p += "int twice(int v)\n{\n  return v * 2;\n}\n\n";
    p += "int pick(int p, int q)\n{\n  if (p > q) {\n    return p;\n  }\n  return q;\n}\n\n";
    p += "int main()\n{\n  int a, b, c, i;\n  a = 5;\n  b = -3;\n  c = 12;\n";
    int statements = 2 + pick(6);
    for (int s = 0; s < statements; ++s) p += statement(1, 2);
    p += "  print(a);\n  print(b);\n  print(c);\n  putch(10);\n  return 0;\n}\n";
    return p;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  // i is left out here and in target, so no generated assignment can change a loop's counter and
  // keep the loop from ending.
  std::string name() { return std::string(1, "abcgh"[pick(5)]); }
  std::string target() { return std::string(1, "abcgh"[pick(5)]); }

  std::string operand(int depth) {
    int r = pick(10);
    // Past depth 2 only names and numbers come out, which bounds the recursion: each nested
    // expression goes one level deeper, so operand(3) is a leaf.
    if (depth > 2 || r < 4) return pick(2) ? name() : std::to_string(pick(40));
    if (r == 4) return "(" + expression(depth + 1) + ")";
    // The minus precedes a name or a parenthesis, and binary operators are spaced, so two minuses
    // never join into a --.
    if (r == 5) return "-" + (pick(2) ? name() : "(" + expression(depth + 1) + ")");
    if (r == 6) return "twice(" + expression(depth + 1) + ")";
    if (r == 7) return "pick(" + expression(depth + 1) + ", " + expression(depth + 1) + ")";
    if (r == 8) return std::string("'") + "az09 "[pick(5)] + "'";
    return "(" + target() + " = " + expression(depth + 1) + ")";
  }

  std::string expression(int depth = 0) {
    std::string e = operand(depth);
    static const char* arithmetic[] = {"+", "-", "*", "/", "%"};
    static const char* relational[] = {"<", "<=", ">", ">=", "==", "!="};
    bool related = false;
    for (int n = pick(3); n > 0; --n) {
      // After the first comparison the rest of this level is arithmetic; a parenthesised operand
      // starts a new level with its own flag.
      if (!related && pick(4) == 0) {
        related = true;
        e += std::string(" ") + relational[pick(6)] + " " + operand(depth);
        continue;
      }
      const char* op = arithmetic[pick(5)];
      bool divides = op[0] == '/' || op[0] == '%';
      // A divisor is a literal from 1 to 9, so neither division by zero nor the smallest int
      // divided by -1 can occur.
      e += std::string(" ") + op + " " + (divides ? std::to_string(1 + pick(9)) : operand(depth));
    }
    return e;
  }

  std::string indent(int depth) { return std::string(2 * static_cast<std::size_t>(depth), ' '); }

  std::string block(int depth, int room) {
    std::string b = "{\n";
    for (int n = 1 + pick(3); n > 0; --n) b += statement(depth + 1, room - 1);
    return b + indent(depth) + "}";
  }

  std::string statement(int depth, int room) {
    std::string in = indent(depth);
    // Cases 5 and up hold nested statements and need room above 0. Loop bodies are made with room
    // 0 or less, so no inner loop can reset the i of the loop around it.
    int r = pick(room > 0 ? 10 : 5);
    switch (r) {
      case 0:
      case 1: return in + target() + " = " + expression() + ";\n";
      case 2: return in + "print(" + expression() + ");\n";
      case 3: return in + "/* a note */\n" + in + "putch(" + std::to_string(65 + pick(26)) + ");\n";
      case 4: return in + target() + " = " + target() + " = " + expression() + ";\n";
      case 5: return in + "if (" + expression() + ") " + block(depth, room) + "\n";
      case 6:
        return in + "if (" + expression() + ") " + block(depth, room) + " else " + block(depth, room) + "\n";
      case 7:
        return in + "i = 0;\n" + in + "while (i < " + std::to_string(1 + pick(4)) + ") {\n" + in +
               "  i = i + 1;\n" + statement(depth + 1, 0) + in + "}\n";
      case 8:
        return in + "for (i = 0; i < " + std::to_string(1 + pick(4)) + "; i = i + 1) " + block(depth, 0) +
               "\n";
      default:
        return in + "i = 0;\n" + in + "do {\n" + in + "  i = i + 1;\n" + statement(depth + 1, 0) + in +
               "} while (i < " + std::to_string(1 + pick(3)) + ");\n";
    }
  }

  std::mt19937 rng_;
};

TEST(CheckCorpus, RandomValidProgramsAreClean) {
  // One maker serves all the rounds, so its random sequence moves on; made anew inside the loop,
  // it would repeat the same program.
  program_maker maker(20);
  for (int n = 0; n < 2000; ++n) {
    std::string program = maker.program();
    SCOPED_TRACE(program);
    // Each runs to its end: the generator makes correct programs.
    result r = run(program);
    // The run comes first so that a complaint below concerns a program already shown to finish
    // with status 0. ASSERT stops at the first failure instead of going on through the remaining
    // programs.
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(describe(complaints(check(program))), "");
  }
}

}  // namespace
}  // namespace morvel::test
