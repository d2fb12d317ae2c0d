// The analysis adapts the check's outline to the features: one list of
// symbols, their occurrences in text order, and the keywords and built-ins
// the tokenizer reads (which the outline does not name).
// The check's headers come first: a system header's NAME_MAX macro would
// otherwise stand in for the check's constant.
#include "analysis.h"

#include <algorithm>

#include "builtins.h"
#include "check/lines.h"
#include "check/outline.h"

namespace morvel::lsp {

// Turns a program's text into tables that requests search by offset. The constructor first builds
// State, then add_symbols copies the outline's symbols and records where each is written, and
// add_words scans the text again for keywords and for names no occurrence covers. That order
// matters, since add_words looks names up in the sorted occurrences. Afterwards the tables are
// just read: occurrence_at and word_at search them, call_at walks the kept tokens, and visible and
// function ask the outline.
struct Analysis::State {
  struct Token {
    check::Kind kind;
    char first;
    std::size_t start, end;
    std::string key;
  };
  explicit State(std::string_view text) : lines(text, false), outline(lines) {}
  // Must stay declared before outline: members are built in declaration order, and outline is
  // built from lines.
  check::Lines lines;
  check::Outline outline;
  std::vector<Token> tokens;
  std::vector<std::pair<std::size_t, std::size_t>> quiet;  // comments and strings, [start, end)
};

static constexpr std::size_t kNameMax = 30;  // the characters of a name that count

// Folds just A to Z, so the locale plays no part and other bytes stay as they are: `Total` gives
// `total`. Names alike in their first 30 characters share one key.
std::string name_key(std::string_view name) {
  std::string key(name.substr(0, kNameMax));
  for (char &c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

static Symbol::Kind kind_of(check::SymbolKind kind) {
  switch (kind) {
    case check::SymbolKind::function: return Symbol::kFunction;
    case check::SymbolKind::global: return Symbol::kGlobal;
    case check::SymbolKind::parameter: return Symbol::kParameter;
    case check::SymbolKind::local: return Symbol::kLocal;
    case check::SymbolKind::builtin: return Symbol::kBuiltin;
  }
  return Symbol::kBuiltin;
}

Analysis::Analysis(std::string_view text) : state_(std::make_unique<State>(text)) {
  add_symbols();
  add_words();
}

// Defined here because destroying the unique_ptr needs the complete State, which the header merely
// declares.
Analysis::~Analysis() = default;

void Analysis::add_symbols() {
  const auto &functions = state_->outline.functions();
  // Copies every symbol in the outline's order, built-ins too, so the outline's symbol indices
  // also hold for symbols_.
  for (const check::Symbol &s : state_->outline.symbols()) {
    Symbol symbol{kind_of(s.kind),
                  s.spelling,
                  s.key,
                  s.is_char ? "char" : "int",
                  s.declaration.start,
                  s.declaration.end,
                  s.declaration.start,
                  s.declaration.end,
                  -1,
                  {}};
    // s.function is an index into functions; what is stored is that function's index in symbols_.
    if (s.function >= 0) symbol.function = functions[static_cast<std::size_t>(s.function)].symbol;
    symbols_.push_back(std::move(symbol));
  }
  // Extents begin as the declaring name alone; this loop and the next widen them to the whole
  // definition or declaration.
  for (const check::Function &f : functions) {
    Symbol &symbol = symbols_[static_cast<std::size_t>(f.symbol)];
    symbol.extent_start = f.whole.start;
    symbol.extent_end = f.whole.end;
    symbol.parameters = f.parameters;
  }
  for (const check::GlobalDeclaration &d : state_->outline.global_declarations())
    for (int name : d.names) {
      symbols_[static_cast<std::size_t>(name)].extent_start = d.whole.start;
      symbols_[static_cast<std::size_t>(name)].extent_end = d.whole.end;
    }
  for (std::size_t i = 0; i < symbols_.size(); i++)
    if (symbols_[i].kind != Symbol::kBuiltin)
      occurrences_.push_back({symbols_[i].start, symbols_[i].end, static_cast<int>(i), true});
  for (const check::Reference &r : state_->outline.references()) {
    bool builtin = r.symbol >= 0 && symbols_[static_cast<std::size_t>(r.symbol)].kind == Symbol::kBuiltin;
    if (r.symbol >= 0 && !builtin) occurrences_.push_back({r.range.start, r.range.end, r.symbol, false});
  }
  // Declarations were added first and references after them, so without this sort the binary
  // search in occurrence_at would fail.
  std::sort(occurrences_.begin(), occurrences_.end(),
            [](const Occurrence &a, const Occurrence &b) { return a.start < b.start; });
}

// Every token as the tokenizer reads the text from its start; a character
// that starts no token is stepped over, as the interpreter's loops do.
void Analysis::add_words() {
  std::size_t at = 0;
  for (;;) {
    check::Token t = check::scan(state_->lines, at, true);
    if (t.kind == check::Kind::finished) break;
    if (t.after_comment) state_->quiet.emplace_back(t.comment_start, t.start);
    // in_comment_or_string excludes both bounds. A closed string at [10, 15) leaves offset 15
    // outside; an unclosed one is kept as [10, 16), so a cursor at 15, still typing the text,
    // counts as inside.
    if (t.kind == check::Kind::string) state_->quiet.emplace_back(t.start, t.unclosed ? t.end + 1 : t.end);
    state_->tokens.push_back(
        {t.kind, t.first, t.start, t.end, t.is_word() ? name_key(t.text) : std::string()});
    char c = state_->lines.at(t.end);
    at = t.kind == check::Kind::empty && c && !check::is_white(c) && c != '{' && c != '}' ? t.end + 1 : t.end;
    if (at <= t.lead) at = t.lead + 1;  // never read one place twice
  }
  for (const State::Token &t : state_->tokens) {
    if (t.kind == check::Kind::keyword) words_.push_back({Word::kKeyword, t.start, t.end, t.key});
    if (t.kind != check::Kind::identifier) continue;
    // occurrence_at also accepts the offset just behind a name, so comparing the starts makes sure
    // the occurrence is this very token.
    if (occurrence_at(t.start) && occurrence_at(t.start)->start == t.start) continue;
    words_.push_back({find_builtin(t.key) ? Word::kBuiltin : Word::kUnknown, t.start, t.end, t.key});
  }
}

const Occurrence *Analysis::occurrence_at(std::size_t offset) const {
  // Finds the first start past offset, then steps back one. With names at [4, 7) and [12, 15),
  // offset 7 gives the first name, while 9 gives nullptr.
  auto after = std::upper_bound(occurrences_.begin(), occurrences_.end(), offset,
                                [](std::size_t o, const Occurrence &x) { return o < x.start; });
  if (after == occurrences_.begin()) return nullptr;
  const Occurrence &found = *std::prev(after);
  return offset <= found.end ? &found : nullptr;
}

const Word *Analysis::word_at(std::size_t offset) const {
  auto after = std::upper_bound(words_.begin(), words_.end(), offset,
                                [](std::size_t o, const Word &x) { return o < x.start; });
  if (after == words_.begin()) return nullptr;
  const Word &found = *std::prev(after);
  return offset <= found.end ? &found : nullptr;
}

std::vector<int> Analysis::visible(std::size_t offset) const {
  std::vector<int> out;
  for (int s : state_->outline.scope_at(offset))
    if (symbols_[static_cast<std::size_t>(s)].kind != Symbol::kBuiltin) out.push_back(s);
  return out;
}

int Analysis::function(const std::string &key) const {
  // function_named gives an index into functions(), which is turned into a symbol index here.
  int f = state_->outline.function_named(key);
  return f < 0 ? -1 : state_->outline.functions()[static_cast<std::size_t>(f)].symbol;
}

bool Analysis::in_comment_or_string(std::size_t offset) const {
  for (const auto &[start, end] : state_->quiet)
    if (offset > start && offset < end) return true;
  return false;
}

// The open parentheses before offset, each with the name before it, and
// the commas at its own depth.
std::optional<CallSite> Analysis::call_at(std::size_t offset) const {
  std::vector<CallSite> open;
  const State::Token *previous = nullptr;
  for (const State::Token &t : state_->tokens) {
    if (t.start >= offset) break;
    bool punctuation = t.kind == check::Kind::delimiter;
    if (punctuation && t.first == '(') {
      bool named = previous && previous->kind == check::Kind::identifier;
      // A parenthesis with no name before it, as in `if (`, gets an empty key, so that its commas
      // and its `)` are not taken for the enclosing call's. For `add(1, (2` the unnamed entry is
      // dropped at the end, leaving add with argument 1.
      open.push_back({named ? previous->key : std::string(), named ? previous->start : t.start, 0});
    } else if (punctuation && t.first == ',' && !open.empty()) {
      open.back().argument++;
    } else if (punctuation && t.first == ')' && !open.empty()) {
      open.pop_back();
    } else if (punctuation && t.first == ';') {
      open.clear();  // a statement's end closes every call
    }
    previous = &t;
  }
  while (!open.empty() && open.back().key.empty()) open.pop_back();
  if (open.empty()) return std::nullopt;
  return open.back();
}

}  // namespace morvel::lsp
