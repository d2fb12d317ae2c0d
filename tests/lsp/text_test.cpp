// Positions between the protocol's UTF-16 columns and byte offsets, the
// message reader's framing, incremental edits of a document, and the
// built-ins the server describes.
#include "lsp/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/outline.h"
#include "lsp/builtins.h"
#include "lsp/documents.h"
#include "lsp/reader.h"

namespace morvel::lsp {
namespace {

TEST(LineIndex, EveryLineEndEndsOneLine) {
  // LF, CR LF and a lone CR each end a line, as morvel_position counts them.
  LineIndex lines("a\nbc\r\nd\re");
  EXPECT_EQ(lines.line_count(), 4);
  struct Case {
    std::size_t offset;
    Position position;
  };
  for (Case c : std::vector<Case>{{0, {0, 0}},
                                  {1, {0, 1}},
                                  {2, {1, 0}},
                                  {4, {1, 2}},
                                  {5, {1, 2}},
                                  {6, {2, 0}},
                                  {7, {2, 1}},
                                  {8, {3, 0}},
                                  {9, {3, 1}},
                                  {99, {3, 1}}})
    EXPECT_EQ(lines.position(c.offset), c.position) << c.offset;
  EXPECT_EQ(lines.offset({1, 0}), 2u);
  EXPECT_EQ(lines.offset({1, 50}), 4u);  // clamped before the CR LF
  EXPECT_EQ(lines.offset({2, 1}), 7u);
  EXPECT_EQ(lines.offset({9, 0}), 9u);  // past the last line: the end
  EXPECT_EQ(lines.line_end(1), 4u);
}

TEST(LineIndex, ColumnsCountUtf16Units) {
  // é is 2 bytes and 1 unit, € 3 bytes and 1 unit, 😀 4 bytes and 2 units.
  std::string text = "xé€😀y\r\n";
  LineIndex lines(text);
  struct Case {
    int character;
    std::size_t offset;
  };
  for (Case c : std::vector<Case>{{0, 0}, {1, 1}, {2, 3}, {3, 6}, {5, 10}, {6, 11}, {7, 11}})
    EXPECT_EQ(lines.offset({0, c.character}), c.offset) << c.character;
  EXPECT_EQ(lines.position(10), (Position{0, 5}));
  EXPECT_EQ(lines.position(11), (Position{0, 6}));
  // A position inside a surrogate pair lands after the whole character.
  EXPECT_EQ(lines.offset({0, 4}), 10u);
  // A stray byte (no valid UTF-8) counts as one unit and never runs past the line.
  LineIndex stray("\xF0\r\nab");
  EXPECT_EQ(stray.offset({0, 5}), 1u);
  EXPECT_EQ(stray.position(1), (Position{0, 1}));
}

std::vector<Frame> frames(const std::string &input) {
  MemorySource source(input.data(), input.size());
  MessageReader reader(source);
  std::vector<Frame> out;
  for (Frame f = reader.next(); f.kind != Frame::kEnd; f = reader.next()) out.push_back(f);
  return out;
}

TEST(MessageReader, Framing) {
  auto got = frames("Content-Length: 2\r\n\r\n{}content-length:3\r\nContent-Type: x\r\n\r\nabc");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].body, "{}");
  EXPECT_EQ(got[1].body, "abc");
  // A body cut short by the end of input is no message.
  EXPECT_TRUE(frames("Content-Length: 10\r\n\r\nabc").empty());
  EXPECT_TRUE(frames("").empty());
}

TEST(MessageReader, BadHeadersAreReportedAndSkipped) {
  std::string long_line(5000, 'a');
  long_line += ": b\r\nContent-Length: 1\r\n\r\nx";
  struct Case {
    std::string input, error;
  };
  for (const Case &c : std::vector<Case>{
           {"X: 1\r\n\r\n", "no Content-Length header"},
           {"Content-Length: -1\r\n\r\n", "bad Content-Length header"},
           {"Content-Length: 1e3\r\n\r\n", "bad Content-Length header"},
           {"Content-Length: 1234567890\r\n\r\n", "bad Content-Length header"},
           {"Content-Length: 1\r\nContent-Length: 1\r\n\r\nx", "bad Content-Length header"},
           {"no colon\r\nContent-Length: 1\r\n\r\nx", "header line without a colon"},
           {long_line, "header line too long"},
       }) {
    auto got = frames(c.input + "Content-Length: 2\r\n\r\nok");
    ASSERT_EQ(got.size(), 2u) << c.input.substr(0, 40);
    EXPECT_EQ(got[0].kind, Frame::kMalformed);
    EXPECT_EQ(got[0].error, c.error);
    EXPECT_EQ(got[1].body, "ok") << "the next message is read after a bad one";
  }
}

TEST(MessageReader, ABodyOverTheLimitIsDrainedNotKept) {
  std::string big = "Content-Length: " + std::to_string(MessageReader::kMaxBody + 1) + "\r\n\r\n";
  big += std::string(MessageReader::kMaxBody + 1, 'x') + "Content-Length: 2\r\n\r\nok";
  auto got = frames(big);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Frame::kMalformed);
  EXPECT_TRUE(got[0].body.empty());
  EXPECT_EQ(got[1].body, "ok");
}

TEST(Documents, IncrementalChanges) {
  Documents docs;
  docs.open("u", "int a;\r\nint b;\r\n", 1);
  struct Case {
    Range range;
    std::string text, expected;
  };
  for (const Case &c : std::vector<Case>{
           {{{0, 4}, {0, 5}}, "total", "int total;\r\nint b;\r\n"},
           {{{1, 0}, {1, 0}}, "char c;\r\n", "int total;\r\nchar c;\r\nint b;\r\n"},
           {{{0, 10}, {2, 0}}, "", "int total;int b;\r\n"},
           {{{0, 3}, {0, 0}}, "", " total;int b;\r\n"},  // a reversed range counts as its two ends
           {{{7, 0}, {9, 0}}, "end", " total;int b;\r\nend"},
       }) {
    ASSERT_TRUE(docs.change("u", c.range, c.text, 2));
    EXPECT_EQ(docs.find("u")->text, c.expected);
  }
  EXPECT_TRUE(docs.change("u", std::nullopt, "whole", 3));
  EXPECT_EQ(docs.find("u")->text, "whole");
  EXPECT_EQ(docs.find("u")->version, 3);
  EXPECT_FALSE(docs.change("other", std::nullopt, "x", 1));
  docs.close("u");
  EXPECT_EQ(docs.find("u"), nullptr);
}

// The server's built-ins, with their descriptions, are the check's (and so
// the interpreter's), in the same order.
TEST(Builtins, AreTheOnesTheCheckKnows) {
  std::vector<std::string_view> described;
  for (const Builtin &builtin : builtins()) described.push_back(builtin.name);
  std::vector<std::string_view> known(std::begin(check::builtin_names), std::end(check::builtin_names));
  EXPECT_EQ(described, known);
}

}  // namespace
}  // namespace morvel::lsp
