// The learner's check for morvel.mjs: morvel_check's findings as flat int32
// words and a string table, readable until the next check.
//
// A finding's words: severity, id, start (line, column, offset), end (line,
// column, offset), message, interpreter message, replacement, replacement
// start offset, replacement end offset; strings are indexes into the table,
// -1 where there is none. ORDER the decoder of check() in morvel.mjs
// (FINDING_WORDS), which the Node test's check() cases hold to it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morvel.h"

namespace {

struct check_record {
  std::vector<std::int32_t> words;
  std::vector<std::string> strings;
};

check_record checked;

std::int32_t keep(const char* s) {
  if (!s) return -1;
  checked.strings.emplace_back(s);
  return static_cast<std::int32_t>(checked.strings.size() - 1);
}

void put_position(const morvel_position& p) {
  checked.words.push_back(p.line);
  checked.words.push_back(p.column);
  checked.words.push_back(static_cast<std::int32_t>(p.offset));
}

void on_finding(void*, const morvel_finding* f) {
  checked.words.push_back(f->severity);
  checked.words.push_back(keep(f->id));
  put_position(f->start);
  put_position(f->end);
  checked.words.push_back(keep(f->message));
  checked.words.push_back(keep(f->interpreter_message));
  checked.words.push_back(keep(f->replacement));
  checked.words.push_back(static_cast<std::int32_t>(f->replace_start.offset));
  checked.words.push_back(static_cast<std::int32_t>(f->replace_end.offset));
}

}  // namespace

extern "C" {

// Checks text (lf: bare LF line ends read as CR LF); returns the number of
// findings, or -1 for a bad call.
EMSCRIPTEN_KEEPALIVE int web_check(const char* text, int length, int lf) {
  checked = check_record{};
  morvel_check_options options;
  morvel_check_options_init(&options);
  options.lf = lf;
  return morvel_check(text, static_cast<std::size_t>(length > 0 ? length : 0), &options, on_finding, nullptr);
}

EMSCRIPTEN_KEEPALIVE const std::int32_t* web_check_words() { return checked.words.data(); }
EMSCRIPTEN_KEEPALIVE int web_check_word_count() { return static_cast<int>(checked.words.size()); }
EMSCRIPTEN_KEEPALIVE int web_check_string_count() { return static_cast<int>(checked.strings.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_check_string(int id) { return checked.strings[id].c_str(); }
}
