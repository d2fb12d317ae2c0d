// morvel-trace's forms of the learner's check, on findings made up to reach
// every rule: which finding a failed run blames, and how a finding is shown
// where the check's own programs do not go (long lines, long rewrites).
#include "findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trace {
namespace {

finding made(morvel_severity severity, const char* id, std::size_t start, const char* interpreter) {
  return {severity, id, start, start + 1, 1, static_cast<int>(start) + 1, "m", interpreter, false, 0, 0, ""};
}

const char* blamed(const std::vector<finding>& all, std::size_t at, const char* message) {
  const finding* cause = probable_cause(all, at, message);
  return cause ? cause->id.c_str() : "none";
}

TEST(ProbableCause, NearestBeforeTheErrorNamingTheReportFirst) {
  std::vector<finding> all = {
      made(MORVEL_SEVERITY_NOTE, "note", 5, "division by zero"),
      made(MORVEL_SEVERITY_ERROR, "e10", 10, "syntax error"),
      made(MORVEL_SEVERITY_WARNING, "w20", 20, "not a variable"),
      made(MORVEL_SEVERITY_ERROR, "e30", 30, "not a variable"),
      made(MORVEL_SEVERITY_ERROR, "e50", 50, "semicolon expected"),
  };
  struct {
    std::size_t at;
    const char* message;
    const char* cause;
  } cases[] = {
      {35, "not a variable", "e30"},     // the nearest, and it names the report
      {35, "syntax error", "e10"},       // naming the report beats being nearer
      {30, "division by zero", "e30"},   // at the error's own place counts
      {29, "division by zero", "e10"},   // no report named: the nearest error
      {8, "semicolon expected", "e50"},  // none before: one after must name it
      {8, "division by zero", "none"},   // and no note is blamed
      {std::string::npos, "main() not found.", "none"},
      {std::string::npos, "semicolon expected", "e50"},
  };
  for (const auto& c : cases) EXPECT_STREQ(blamed(all, c.at, c.message), c.cause) << c.at << " " << c.message;
}

TEST(ProbableCause, WarningsOnlyWhenNoErrorFits) {
  std::vector<finding> all = {made(MORVEL_SEVERITY_WARNING, "lf", 3, ""),
                              made(MORVEL_SEVERITY_ERROR, "later", 40, "syntax error")};
  EXPECT_STREQ(blamed(all, 20, "not a variable"), "lf");
  EXPECT_STREQ(blamed(all, 20, "syntax error"), "later");
  EXPECT_STREQ(blamed({}, 20, "syntax error"), "none");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != text.npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(FindingInFull, ALongLineIsAWindowWithTheCaretUnderTheCause) {
  std::string line = std::string(500, 'a') + "x++" + std::string(500, 'b');
  source text(line + "\r\n", false);
  finding f = made(MORVEL_SEVERITY_ERROR, "increment", 500, "syntax error");
  f.end = 503;
  std::vector<std::string> shown = lines_of(finding_in_full("p.c", text, f));
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "p.c:1:501: error: m [increment]");
  EXPECT_EQ(shown[1], "..." + std::string(60, 'a') + "x++" + std::string(97, 'b') + "...");
  EXPECT_EQ(shown[2], std::string(63, ' ') + "^~~");
  EXPECT_EQ(shown[3], "  morvel reports: syntax error");
}

TEST(FindingInFull, AWindowStartsOnACharacter) {
  // 'é' is two bytes: 60 bytes before the cause at `y` fall inside one.
  std::string line;
  for (int i = 0; i < 150; ++i) line += "\xc3\xa9";
  line += "xy";
  source text(line, false);
  finding f = made(MORVEL_SEVERITY_ERROR, "id", 301, "");
  std::vector<std::string> shown = lines_of(finding_in_full("p.c", text, f));
  ASSERT_EQ(shown.size(), 3u);
  std::string shown_before;
  for (int i = 0; i < 29; ++i) shown_before += "\xc3\xa9";
  EXPECT_EQ(shown[1], "..." + shown_before + "xy");
  EXPECT_EQ(shown[2], std::string(3 + 29 + 1, ' ') + "^");
}

TEST(FindingInFull, AReplacementOverManyLinesShowsTheFirstEight) {
  std::string program;
  for (int i = 0; i < 12; ++i) program.append("a").append(std::to_string(i)).append("\r\n");
  source text(program, false);
  finding f = made(MORVEL_SEVERITY_ERROR, "id", 0, "");
  f.replaces = true;
  f.replace_start = 0;
  f.replace_end = 2;
  f.replacement = "b\r\nb\r\nb\r\nb\r\nb\r\nb\r\nb\r\nb\r\nb\r\nb";  // ten lines for "a0"
  std::vector<std::string> shown = lines_of(finding_in_full("p.c", text, f));
  ASSERT_EQ(shown.size(), 13u);
  EXPECT_EQ(shown[3], "  write instead:");
  for (int i = 4; i < 12; ++i) EXPECT_EQ(shown[i], "b");
  EXPECT_EQ(shown[12], "  ... 2 more lines");
}

TEST(FindingCounts, SingularAndPlural) {
  std::vector<finding> all = {made(MORVEL_SEVERITY_ERROR, "a", 0, ""), made(MORVEL_SEVERITY_NOTE, "b", 1, ""),
                              made(MORVEL_SEVERITY_NOTE, "c", 2, "")};
  EXPECT_EQ(finding_counts(all), "1 error, 0 warnings, 2 notes");
  EXPECT_FALSE(has_error_or_warning({all[1], all[2]}));
  EXPECT_TRUE(has_error_or_warning(all));
}

}  // namespace
}  // namespace trace
