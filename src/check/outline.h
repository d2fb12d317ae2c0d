// The program's outline: its functions, globals, parameters and locals,
// where each is declared and every place its name is used, read from a
// text the way morvel's pre-scan and variable store see it. Shared by the
// learner's check and the editor tools (symbols, go to definition,
// references, rename, hover, completion, semantic tokens).
//
// morvel's scope rules, which resolve() follows:
// - names are case-insensitive (every word is folded to lower case) and
//   only their first 30 characters count (name_key);
// - the pre-scan registers only top-level `int`/`char` declarations: a
//   function is a type, a name and `(`; anything else (`void f()`, a
//   function body's contents) registers nothing;
// - a parameter or local hides a global; within a function the latest
//   declaration before a use wins (blocks do not end a local's life: it is
//   visible from its declaration to the function's end); among globals and
//   among functions the first of a name wins;
// - where a name stands as an operand, a built-in wins over a function and
//   a function over a variable; a name followed by `=` is assigned as a
//   variable when one is visible.
//
// Ranges are offsets into Lines::loaded(); Lines turns them into editor
// positions.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/lexer.h"
#include "check/lines.h"

namespace morvel::check {

constexpr std::size_t NO_OFFSET = static_cast<std::size_t>(-1);

struct Range {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last byte
  bool contains(std::size_t offset) const { return offset >= start && offset < end; }
};

enum class SymbolKind { function, global, parameter, local, builtin };

struct Symbol {
  SymbolKind kind = SymbolKind::global;
  std::string key;        // the name as morvel compares it: folded, at most 30 characters
  std::string spelling;   // the name as its declaration writes it
  Range declaration;      // the name where it is declared; empty (start == end == 0) for a built-in
  int function = -1;      // parameters and locals: the index of their function in Outline::functions()
  bool is_char = false;   // declared `char` (a function: its return type)
  bool shadowed = false;  // a later function or global of the same name, never reached
  std::vector<Range> references;  // every use that resolves to it, in text order
};

struct Function {
  int symbol = -1;                     // its Symbol
  Range name;                          // the name
  Range whole;                         // from the type keyword to after the body's `}` (or the text's end)
  std::size_t loc = 0;                 // just after the `(`: where a call reads the parameter list
  Range parameter_list;                // from the `(` to just after the `)` the pre-scan skips to
  std::vector<int> parameters;         // their Symbols, in order
  bool parameters_ok = true;           // the list reads as `int`/`char` names and commas
  std::size_t parameter_error = 0;     // else: where the call reads what it does not accept
  std::size_t body_open = NO_OFFSET;   // the `{` the pre-scan counts from
  std::size_t body_close = NO_OFFSET;  // its matching `}`, NO_OFFSET when the text ends first
  bool reached = true;                 // the first function of its name: the one calls run
};

// A use of a name: a variable read or assigned, or a function called.
struct Reference {
  Range range;
  int symbol = -1;        // what it resolves to; -1 for nothing
  bool call = false;      // followed by `(`
  bool assigned = false;  // followed by `=`
};

// A global declaration list, `int a, b;`, as the pre-scan reads it.
struct GlobalDeclaration {
  Range whole;                        // from the type to after its `;` (or where reading stopped)
  std::vector<int> names;             // their Symbols
  std::size_t bad_token = NO_OFFSET;  // where something other than `,` or `;` follows a name
};

class Outline {
 public:
  explicit Outline(const Lines& text);

  const Lines& text() const { return *text_; }
  const std::vector<Symbol>& symbols() const { return symbols_; }
  const std::vector<Function>& functions() const { return functions_; }
  const std::vector<GlobalDeclaration>& global_declarations() const { return declarations_; }
  const std::vector<Reference>& references() const { return references_; }
  // Top-level text that is neither a declaration nor a function: never run.
  const std::vector<Range>& stray() const { return stray_; }
  // Functions the pre-scan does not register (`void f()`, `f()` without a
  // type): calls of them fail. Their names and where they stand.
  struct Unregistered {
    std::string key;
    Range name;
  };
  const std::vector<Unregistered>& unregistered() const { return unregistered_; }
  // The function reached by a name (the first of that name), or -1.
  int function_named(const std::string& key) const;
  // The first global of a name, or -1.
  int global_named(const std::string& key) const;
  // The function whose text holds offset, or -1.
  int function_at(std::size_t offset) const;
  // The symbol a name resolves to at offset: as an operand (a built-in,
  // then a function, then a variable) or, with assigned, as the target of
  // `=` (a variable first). -1 when nothing bears the name.
  int resolve(const std::string& key, std::size_t offset, bool assigned = false) const;
  // The symbol whose declaration or one of whose uses covers offset, or -1.
  int symbol_at(std::size_t offset) const;
  // The symbols visible at offset, for completion: the function's
  // parameters and locals declared before offset (latest first), then the
  // globals, the functions and the built-ins. Hidden ones are left out.
  std::vector<int> scope_at(std::size_t offset) const;

 private:
  void prescan();
  void register_function(const Token& type, const Token& name, const Token& paren);
  std::size_t read_global(std::size_t type_at);
  void read_parameters(Function& f);
  void find_unregistered();
  void read_body(int function);
  int add_symbol(SymbolKind kind, const Token& name, int function, bool is_char);

  const Lines* text_;
  std::vector<Symbol> symbols_;
  std::vector<Function> functions_;
  std::vector<GlobalDeclaration> declarations_;
  std::vector<Reference> references_;
  std::vector<Range> stray_;
  std::vector<Unregistered> unregistered_;
  std::vector<int> globals_;                 // Symbols of the globals, in declaration order
  std::vector<int> builtins_;                // Symbols of the built-ins
  std::vector<std::vector<int>> variables_;  // per function: its parameters and locals, in order
  std::unordered_map<std::string, int> first_function_, first_global_;
};

// The built-ins, in the order the evaluator searches them.
extern const char* const builtin_names[5];

}  // namespace morvel::check
