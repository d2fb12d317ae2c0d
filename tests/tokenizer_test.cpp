// Token classes and texts, putback, and the stuck-character rule.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"

namespace morvel::test {
namespace {

// An interpreter state holding a text, for driving the tokenizer directly.
struct lexer {
  // The order of these members matters: they are initialized from top to bottom, so the streams
  // exist before the io made from them, and both before the state that is built on that io.
  // Destruction runs the other way, so the state goes first.
  string_io streams;
  morvel_io io = streams.io();
  std::unique_ptr<interp_state> s;

  explicit lexer(std::string_view text) : s(std::make_unique<interp_state>(io)) { s->set_text(text); }

  // The distance of the read cursor from the start of the text held by the state: after both
  // characters of "x " are passed it is 2.
  int offset() const { return static_cast<int>(s->prog - s->p_buf.get()); }

  // The current token as "class:text", relational codes by name.
  std::string describe() const {
    // Indexed by the code itself, so the order of the names must match LT to NE counted from 1;
    // entry 0 only fills the place before LT.
    static const char* const rel[] = {"", "LT", "LE", "GT", "GE", "EQ", "NE"};
    std::string text = s->token;
    // A relational token's text begins with its code, an unprintable character, which is replaced
    // by a name so that expected and actual texts stay readable.
    if (!text.empty() && text[0] >= LT && text[0] <= NE) text = rel[static_cast<int>(text[0])];
    switch (s->token_type) {
      case IDENTIFIER: return "I:" + text;
      case NUMBER: return "N:" + text;
      // The keyword's number is appended because the text alone would not show which code the
      // look-up gave: "IF" becomes "K:if/3".
      case KEYWORD: return "K:" + text + "/" + std::to_string(s->tok);
      case STRING: return "S:" + text;
      case BLOCK: return "B:" + text;
      // The end is tested before the empty text, so that F stays distinct from E, the empty token
      // left by a comment or a stuck character. An empty string literal is neither: its class
      // makes it "S:".
      default: return s->tok == FINISHED ? "F" : text.empty() ? "E" : "D:" + text;
    }
  }

  // Every token up to the end, or the first `limit` ones.
  std::string all(int limit = 40) {
    std::string r;
    // The limit is needed because a character that starts no token is never passed by get_token,
    // so FINISHED would not come.
    for (int i = 0; i < limit; ++i) {
      s->get_token();
      if (!r.empty()) r += ' ';
      r += describe();
      if (s->tok == FINISHED) break;
    }
    return r;
  }
};

TEST(Tokenizer, ClassesAndTexts) {
  // A few results surprise: "else{" is a single identifier, since a brace does not end a word, and
  // after one comment a second one directly behind it is read as the operators / and *.
  struct {
    std::string text, tokens;
  } cases[] = {
      {"a<=b", "I:a D:LE I:b F"},
      {"a < = b", "I:a D:LT D:= I:b F"},
      {"a==b!=c>=d>e", "I:a D:EQ I:b D:NE I:c D:GE I:d D:GT I:e F"},
      {"IF Count count WHILE", "K:if/3 I:count I:count K:while/7 F"},
      {"if else for do while char int return end switch",
       "K:if/3 K:else/4 K:for/5 K:do/6 K:while/7 K:char/1 K:int/2 K:return/9 K:end/12 I:switch F"},
      {"12abc a_b x.y v[2]", "N:12abc I:a_b I:x.y I:v[2] F"},
      {"else{", "I:else{ F"},
      {"else {", "K:else/4 B:{ F"},
      {"else\r\n{", "K:else/4 B:{ F"},
      {"else\n{", "I:else\n{ F"},
      {"{}", "B:{ B:} F"},
      {"+-*^/%=;(),'", "D:+ D:- D:* D:^ D:/ D:% D:= D:; D:( D:) D:, D:' F"},
      {"\"abc\" \"\" \"a\\b\nc\" \"{x\"", "S:abc S: S:a\\b\nc S:{x F"},
      {"/* a */x", "I:x F"},
      {"/* a */ x", "E I:x F"},
      {"/* a *//* b */x", "D:/ D:* I:b D:* D:/ I:x F"},
      {"/* a */{", "E B:{ F"},
      {"/* a **/x", "I:x F"},
      {"/* a */", "E F"},
      {"/* never closed", "E F"},
      {"abc\0def", "I:abc F"},
      {"", "F"},
      {" \t\r\n ", "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    lexer lx(c.text);
    EXPECT_EQ(lx.all(), c.tokens);
  }
}

TEST(Tokenizer, CharacterThatStartsNoTokenDoesNotAdvance) {
  for (std::string text : {"!x", "_x", "#x", "\x80x", "`"}) {
    SCOPED_TRACE(text);
    lexer lx(text);
    int at = lx.offset();
    // Repeated reads show that the cursor stays put, however often the token is asked for.
    for (int i = 0; i < 3; ++i) {
      lx.s->get_token();
      EXPECT_EQ(lx.describe(), "E");
      EXPECT_TRUE(lx.s->stuck());
      EXPECT_EQ(lx.offset(), at);
    }
    lx.s->next_token_passing();
    // Just the one character is passed; the x behind it is still unread.
    EXPECT_EQ(lx.offset(), at + 1);
  }
}

TEST(Tokenizer, EmptyTokenAfterCommentIsNotStuck) {
  for (std::string text : {"/* a */ x", "/* a */{", "/* a */"}) {
    SCOPED_TRACE(text);
    lexer lx(text);
    lx.s->next_token_passing();
    EXPECT_FALSE(lx.s->stuck());
    // The comment is 7 characters long. The token is empty here too, but the cursor has moved, so
    // nothing more may be passed: at 8 the `{` of the second text would be lost.
    EXPECT_EQ(lx.offset(), 7);
  }
}

TEST(Tokenizer, FinishedRepeatsWithoutMoving) {
  lexer lx("x ");
  lx.s->get_token();
  for (int i = 0; i < 3; ++i) {
    lx.s->get_token();
    EXPECT_EQ(lx.describe(), "F");
    EXPECT_EQ(lx.offset(), 2);
  }
}

TEST(Tokenizer, PutbackForEachTokenKind) {
  // Read one token after a leading part, put it back, see where the cursor lands.
  struct {
    std::string text;
    // Putback of a string goes back by the length of its text, without the quotes: after "abc" in
    // quotes the cursor is at 7, and 7 - 3 = 4 is the b, not the opening quote at 2. An empty
    // string does not move back at all.
    int lands;
  } cases[] = {
      {"  name+", 2},     {"  WHILE(", 2}, {"  123;", 2}, {"  <=1", 2}, {"  <1", 2},
      {"  ==1", 2},       {"  (x", 2},     {"  {x", 2},   {"  }x", 2},  {"/* c */x", 7},
      {"  \"abc\" x", 4}, {"  \"\" x", 4}, {"  !x", 2},   {"  ", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    lexer lx(c.text);
    lx.s->get_token();
    std::string before = lx.describe();
    lx.s->putback();
    EXPECT_EQ(lx.offset(), c.lands);
    EXPECT_EQ(lx.describe(), before);  // the token variables keep their values
  }
}

// The words are arrays, not pointers to literals, because look_up writes the lower-case letters
// into them, also when it finds no keyword and returns 0.
TEST(Tokenizer, LookUpFoldsInPlace) {
  char word[] = "ReTuRn";
  EXPECT_EQ(look_up(word), RETURN);
  EXPECT_STREQ(word, "return");
  char other[] = "Main";
  EXPECT_EQ(look_up(other), 0);
  EXPECT_STREQ(other, "main");
}

TEST(Tokenizer, WhatEndsAWord) {
  // Operators, the quote, tab, CR and space end a word; a line feed, a
  // brace and every other character run on into it.
  struct {
    std::string text, first;
  } cases[] = {
      {"ab!c", "I:ab"},   {"ab;c", "I:ab"},     {"ab,c", "I:ab"},   {"ab+c", "I:ab"},     {"ab-c", "I:ab"},
      {"ab<c", "I:ab"},   {"ab>c", "I:ab"},     {"ab'c", "I:ab"},   {"ab/c", "I:ab"},     {"ab*c", "I:ab"},
      {"ab%c", "I:ab"},   {"ab^c", "I:ab"},     {"ab=c", "I:ab"},   {"ab(c", "I:ab"},     {"ab)c", "I:ab"},
      {"ab c", "I:ab"},   {"ab\tc", "I:ab"},    {"ab\rc", "I:ab"},  {"ab\nc", "I:ab\nc"}, {"ab{c", "I:ab{c"},
      {"ab}c", "I:ab}c"}, {"ab\"c", "I:ab\"c"}, {"ab.c", "I:ab.c"}, {"ab#c", "I:ab#c"},   {"12x=", "N:12x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    lexer lx(c.text);
    lx.s->get_token();
    EXPECT_EQ(lx.describe(), c.first);
  }
  // White space before a token is skipped; a vertical tab or form feed is not white space.
  EXPECT_EQ(lexer(" \t\r\n x").all(), "I:x F");
  // The vertical tab is stuck like any character that starts no token, so two reads are enough to
  // show it.
  EXPECT_EQ(lexer("\vx").all(2), "E E");
}

TEST(Tokenizer, TokenOfSeventyNineCharactersFitsEightyIsReported) {
  // The quotes do not count towards the length: a string with 79 characters between them still
  // fits.
  std::string word79(79, 'a'), word80(80, 'a');
  EXPECT_EQ(lexer(word79).all(), "I:" + word79 + " F");
  EXPECT_EQ(lexer("\"" + word79 + "\"").all(), "S:" + word79 + " F");
  for (std::string text : {word80, std::string(80, '7'), "\"" + word80 + "\""}) {
    SCOPED_TRACE(text);
    // Declared outside the try block, so that the handler can still read what was printed.
    lexer lx(text);
    try {
      lx.s->get_token();
      // Reached only if get_token returns instead of throwing run_exit.
      ADD_FAILURE() << "no report";
    } catch (const run_exit& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_NE(lx.streams.output.find("token too long in line 0"), std::string::npos) << lx.streams.output;
    }
  }
}

}  // namespace
}  // namespace morvel::test
