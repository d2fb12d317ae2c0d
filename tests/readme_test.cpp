// The manual's examples: every ```c block of README.md is run (as the body
// of main when it has none), with the ```input block after it as standard
// input, and must print the ```output block that follows and exit with the
// status it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "helpers.h"

namespace morvel::test {
namespace {

struct block {
  std::string info, text;
  int line;
};

std::vector<block> fenced_blocks(const std::string& path) {
  std::ifstream file(path);
  std::vector<block> blocks;
  std::string line;
  bool inside = false;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.push_back({line.substr(3), "", number});
      inside = !inside;
    } else if (inside) {
      blocks.back().text += line + "\n";
    }
  }
  return blocks;
}

std::string without_trailing_space(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(Readme, ExamplesPrintWhatTheManualShows) {
  auto blocks = fenced_blocks(MORVEL_SOURCE_DIR "/README.md");
  std::vector<std::string> checked;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].info != "c") continue;
    const block& program = blocks[i];
    SCOPED_TRACE("README.md line " + std::to_string(program.line));
    std::string input;
    if (i + 1 < blocks.size() && blocks[i + 1].info == "input") input = blocks[++i].text;
    ASSERT_LT(i + 1, blocks.size());
    const block& output = blocks[++i];
    ASSERT_EQ(output.info.rfind("output", 0), 0u) << "a program block must be followed by its output";
    int status = 0;
    if (auto at = output.info.find("status "); at != std::string::npos)
      status = std::stoi(output.info.substr(at + 7));
    std::string text = program.text;
    if (text.find("int main") == std::string::npos) text = "int main() {\n" + text + "}\n";
    result r = run(text, input);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(without_trailing_space(r.out), without_trailing_space(output.text));
    checked.push_back(program.text.substr(0, program.text.find('\n')));
  }
  // The manual's first program is among those run.
  EXPECT_NE(std::find(checked.begin(), checked.end(), "/* hello: the classic first program */"),
            checked.end());
}

}  // namespace
}  // namespace morvel::test
