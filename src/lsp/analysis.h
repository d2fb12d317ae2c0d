// What the features ask of a program: its names (functions, globals,
// parameters, locals), every place each is written, and which are visible
// at an offset, by morvel's scope rules (a local or parameter hides a global;
// a local is visible from its declaration to its function's end, also
// outside its block; names are case-insensitive and the first 30 characters
// count). Built from the check's outline of the program, over the text as
// morvel loads it (the first MORVEL_TEXT_MAX bytes): offsets are the document's.
#ifndef MORVEL_LSP_ANALYSIS_H
#define MORVEL_LSP_ANALYSIS_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvel::lsp {

struct Symbol {
  enum Kind { kFunction, kGlobal, kParameter, kLocal, kBuiltin } kind;
  std::string name;                              // as written where it is declared
  std::string key;                               // as compared: folded, at most 30 characters
  std::string type;                              // "int" or "char"
  std::size_t start = 0, end = 0;                // the declaring name
  std::size_t extent_start = 0, extent_end = 0;  // a function's definition; a variable's declaration
  int function = -1;                             // parameters and locals: the function's symbol
  std::vector<int> parameters;                   // functions: their parameters, in order
};

struct Occurrence {
  std::size_t start, end;  // the name as written
  int symbol;
  bool declaration;
};

// A word the program does not declare: a keyword, a built-in, or a name
// that is none of its symbols.
struct Word {
  enum Kind { kKeyword, kBuiltin, kUnknown } kind;
  std::size_t start, end;
  std::string key;
};

// The innermost open call at an offset: whose, and which argument.
struct CallSite {
  std::string key;
  std::size_t name_start;
  int argument;
};

class Analysis {
 public:
  explicit Analysis(std::string_view text);
  ~Analysis();
  Analysis(const Analysis &) = delete;
  Analysis &operator=(const Analysis &) = delete;

  const std::vector<Symbol> &symbols() const { return symbols_; }
  const std::vector<Occurrence> &occurrences() const { return occurrences_; }  // by start
  const std::vector<Word> &words() const { return words_; }                    // by start
  // The occurrence whose name covers offset (its end counts, as a cursor
  // just after a name is on it); nullptr when none.
  const Occurrence *occurrence_at(std::size_t offset) const;
  const Word *word_at(std::size_t offset) const;
  // The symbols visible at offset, one per name: the innermost first.
  std::vector<int> visible(std::size_t offset) const;
  std::optional<CallSite> call_at(std::size_t offset) const;
  // Whether offset stands inside a comment or a string literal, where no
  // name is written.
  bool in_comment_or_string(std::size_t offset) const;
  // A function's symbol by key; -1 when none.
  int function(const std::string &key) const;

 private:
  struct State;  // the check's outline and the tokens, kept out of this header
  void add_symbols();
  void add_words();

  std::unique_ptr<State> state_;
  std::vector<Symbol> symbols_;
  std::vector<Occurrence> occurrences_;
  std::vector<Word> words_;
};

// Folds a name as morvel compares it.
std::string name_key(std::string_view name);

}  // namespace morvel::lsp

#endif
