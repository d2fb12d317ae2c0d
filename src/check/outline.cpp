// The outline (outline.h): the pre-scan as morvel reads the top level, then
// each function's parameter list and body for its locals and name uses.
#include "check/outline.h"

#include <algorithm>

namespace morvel::check {

const char* const builtin_names[5] = {"getche", "putch", "puts", "print", "getnum"};

namespace {

// Where a loop that passes over tokens reads next: one past a character
// that starts no token, which would otherwise be read again and again.
std::size_t passed(const Lines& text, const Token& t) {
  if (t.kind != Kind::empty) return t.end;
  char c = text.at(t.end);
  bool stuck = c && !is_white(c) && c != '{' && c != '}';
  return stuck ? t.end + 1 : t.end;
}

bool is_type(const Token& t) { return t.kind == Kind::keyword && (t.code == INT || t.code == CHAR); }

// Over raw characters to the next `)` and one past it, as the pre-scan
// steps over a function's parameter list.
std::size_t past_paren(const Lines& text, std::size_t at) {
  while (text.at(at) && text.at(at) != ')') ++at;
  return text.at(at) ? at + 1 : at;
}

// Stray tokens in a row make one range; `joined` is false after a declaration.
void extend(std::vector<Range>& ranges, bool& joined, std::size_t start, std::size_t end) {
  if (joined && !ranges.empty()) ranges.back().end = std::max(ranges.back().end, end);
  else ranges.push_back({start, end});
  joined = true;
}

}  // namespace

Outline::Outline(const Lines& text) : text_(&text) {
  for (const char* name : builtin_names) {
    Symbol s;
    s.kind = SymbolKind::builtin;
    s.key = s.spelling = name;
    builtins_.push_back(static_cast<int>(symbols_.size()));
    symbols_.push_back(std::move(s));
  }
  prescan();
  find_unregistered();
  variables_.resize(functions_.size());
  for (std::size_t f = 0; f < functions_.size(); ++f) {
    read_parameters(functions_[f]);
    read_body(static_cast<int>(f));
  }
  std::sort(references_.begin(), references_.end(),
            [](const Reference& a, const Reference& b) { return a.range.start < b.range.start; });
  for (const Reference& r : references_)
    if (r.symbol >= 0) symbols_[static_cast<std::size_t>(r.symbol)].references.push_back(r.range);
}

int Outline::add_symbol(SymbolKind kind, const Token& name, int function, bool is_char) {
  Symbol s;
  s.kind = kind;
  s.key = name_key(name.text);
  s.spelling = text_->loaded().substr(name.start, name.end - name.start);
  s.declaration = {name.start, name.end};
  s.function = function;
  s.is_char = is_char;
  int id = static_cast<int>(symbols_.size());
  if (function >= 0) variables_[static_cast<std::size_t>(function)].push_back(id);
  if (kind == SymbolKind::global) first_global_.emplace(s.key, id);
  symbols_.push_back(std::move(s));
  return id;
}

// prescan: a brace depth skips bodies; at the top level a type and a name
// make a global list, or a function when `(` follows.
void Outline::prescan() {
  const Lines& text = *text_;
  std::size_t at = 0;
  int brace = 0;
  int open_function = -1;  // the function whose body the depth counts
  bool may_open = false;   // the token just read ended a parameter list
  Token t;
  t.kind = Kind::empty;
  bool joined = false;
  do {
    while (brace) {
      t = scan(text, at);
      at = passed(text, t);
      if (t.starts('{')) ++brace;
      if (t.starts('}')) --brace;
      if (t.kind == Kind::finished) break;
      if (brace == 0 && open_function >= 0)
        functions_[static_cast<std::size_t>(open_function)].body_close = t.start;
      if (brace == 0 && open_function < 0 && !stray_.empty())
        extend(stray_, joined, stray_.back().start, t.end);
    }
    if (t.kind == Kind::finished) break;
    open_function = -1;
    std::size_t declaration = at;
    t = scan(text, at);
    at = t.end;
    bool opens = may_open && t.starts('{');
    if (t.kind != Kind::empty) may_open = false;  // a comment between `)` and `{` leaves the empty token
    if (is_type(t)) {
      Token name = scan(text, at);
      at = name.end;
      if (name.kind == Kind::identifier) {
        Token paren = scan(text, at);
        at = paren.end;
        joined = false;
        if (!paren.starts('(')) {
          at = read_global(declaration);
        } else {
          register_function(t, name, paren);
          at = past_paren(text, at);
          functions_.back().parameter_list.end = at;
          may_open = true;
        }
      } else if (name.kind != Kind::finished) {
        extend(stray_, joined, t.start, name.end);
      }
      t = name;
    } else if (t.starts('{')) {
      ++brace;
      if (opens) {
        open_function = static_cast<int>(functions_.size()) - 1;
        joined = false;
        functions_.back().body_open = t.start;
      } else {
        extend(stray_, joined, t.start, t.end);
      }
    } else if (t.kind != Kind::finished && t.kind != Kind::empty) {
      extend(stray_, joined, t.start, t.end);
    }
    at = passed(text, t) > at ? passed(text, t) : at;
  } while (t.kind != Kind::finished);
  for (Function& f : functions_) {
    std::size_t end = f.body_close == NO_OFFSET ? text.size() : f.body_close + 1;
    if (f.body_open == NO_OFFSET) end = f.parameter_list.end;
    f.whole.end = end;
  }
}

void Outline::register_function(const Token& type, const Token& name, const Token& paren) {
  Function f;
  f.symbol = add_symbol(SymbolKind::function, name, -1, type.code == CHAR);
  f.name = {name.start, name.end};
  f.whole.start = type.start;
  f.loc = paren.end;
  f.parameter_list.start = paren.start;
  bool first =
      first_function_
          .emplace(symbols_[static_cast<std::size_t>(f.symbol)].key, static_cast<int>(functions_.size()))
          .second;
  if (!first) {
    f.reached = false;
    symbols_[static_cast<std::size_t>(f.symbol)].shadowed = true;
  }
  functions_.push_back(std::move(f));
}

// decl_global from the type keyword: names (any token, taken as it comes)
// joined by `,`, then `;`. Returns where the pre-scan reads on.
std::size_t Outline::read_global(std::size_t type_at) {
  const Lines& text = *text_;
  GlobalDeclaration d;
  Token type = scan(text, type_at);
  d.whole.start = type.start;
  std::size_t at = type.end;
  Token t;
  do {
    Token name = scan(text, at);
    bool later = global_named(name_key(name.text)) >= 0;
    int s = add_symbol(SymbolKind::global, name, -1, type.code == CHAR);
    symbols_[static_cast<std::size_t>(s)].shadowed = later;
    globals_.push_back(s);
    d.names.push_back(s);
    t = scan(text, name.end);
    at = t.end;
  } while (t.starts(',') && t.kind != Kind::finished);
  if (!t.starts(';')) {
    // The run stops here; read on past the statement for the rest.
    d.bad_token = t.start;
    at = t.start;
    while (t.kind != Kind::finished && !t.starts(';') && t.kind != Kind::block) {
      t = scan(text, at);
      at = passed(text, t);
    }
    if (t.kind == Kind::block) at = t.start;
  }
  d.whole.end = at;
  declarations_.push_back(std::move(d));
  return at;
}

// Stray text that defines a function the pre-scan skips: `void f(...) {`
// or `f(...) {`, from its first line that is no # line.
void Outline::find_unregistered() {
  const Lines& text = *text_;
  for (const Range& r : stray_) {
    std::size_t from = r.start, line = text.line_start(from);
    while (line < from && is_white(text.at(line))) ++line;
    if (text.at(line) == '#') from = text.line_end(from);
    Token t = scan_c(text, from);
    if (t.start >= r.end) continue;
    Token name = t;
    if (t.kind == Kind::identifier && scan_c(text, t.end).kind == Kind::identifier)
      name = scan_c(text, t.end);
    Token paren = scan_c(text, name.end);
    if (name.kind != Kind::identifier || !paren.is('(')) continue;
    std::size_t close = paren.end;
    while (text.at(close) && text.at(close) != ')') ++close;
    if (scan_c(text, close + 1).is('{'))
      unregistered_.push_back({name_key(name.text), {name.start, name.end}});
  }
}

// get_params from loc: `)`, or types and names joined by `,`, then `)`.
void Outline::read_parameters(Function& f) {
  const Lines& text = *text_;
  std::size_t at = f.loc;
  Token t;
  int index = static_cast<int>(&f - functions_.data());
  do {
    t = scan(text, at);
    at = t.end;
    if (t.starts(')')) break;
    Token name = t;  // a name without its type still names the parameter, for the rules
    if (!is_type(t)) {
      if (f.parameters_ok) f.parameter_error = t.start;
      f.parameters_ok = false;
      if (t.kind != Kind::identifier || t.text == "void") return;
    } else {
      name = scan(text, at);
    }
    f.parameters.push_back(add_symbol(SymbolKind::parameter, name, index, t.code == CHAR));
    t = scan(text, name.end);
    at = t.end;
  } while (t.starts(','));
  if (!t.starts(')')) {
    if (f.parameters_ok) f.parameter_error = t.start;
    f.parameters_ok = false;
  }
}

// The body's declarations and name uses, in text order.
void Outline::read_body(int function) {
  const Lines& text = *text_;
  const Function& f = functions_[static_cast<std::size_t>(function)];
  if (f.body_open == NO_OFFSET) return;
  std::size_t end = f.whole.end;
  std::size_t at = f.body_open + 1;
  bool is_char = false;
  enum { code, declaring, after_name } state = code;
  while (at < end) {
    Token t = scan(text, at, true);
    if (t.kind == Kind::finished || t.start >= end) break;
    at = passed(text, t);
    if (state == declaring) {
      if (t.kind == Kind::identifier) add_symbol(SymbolKind::local, t, function, is_char);
      state = t.kind == Kind::identifier ? after_name : code;
      if (state == after_name) continue;
    } else if (state == after_name) {
      state = t.starts(',') && t.kind == Kind::delimiter ? declaring : code;
      if (state == declaring) continue;
    }
    if (is_type(t)) {
      is_char = t.code == CHAR;
      state = declaring;
      continue;
    }
    if (t.kind != Kind::identifier) continue;
    Token next = scan(text, t.end, true);
    Reference r;
    r.range = {t.start, t.end};
    r.call = next.starts('(') && next.kind == Kind::delimiter;
    r.assigned = next.first == '=' && next.kind == Kind::delimiter;
    r.symbol = resolve(name_key(t.text), t.start, r.assigned);
    references_.push_back(r);
  }
}

int Outline::function_named(const std::string& key) const {
  auto found = first_function_.find(key);
  return found == first_function_.end() ? -1 : found->second;
}

int Outline::global_named(const std::string& key) const {
  auto found = first_global_.find(key);
  return found == first_global_.end() ? -1 : found->second;
}

// Functions stand in text order and do not overlap.
int Outline::function_at(std::size_t offset) const {
  auto after = std::upper_bound(functions_.begin(), functions_.end(), offset,
                                [](std::size_t o, const Function& f) { return o < f.whole.start; });
  if (after == functions_.begin() || !std::prev(after)->whole.contains(offset)) return -1;
  return static_cast<int>(std::prev(after) - functions_.begin());
}

int Outline::resolve(const std::string& key, std::size_t offset, bool assigned) const {
  int variable = -1;
  int f = function_at(offset);
  if (f >= 0) {
    // Parameters and locals, the latest declared before offset first.
    const std::vector<int>& own = variables_[static_cast<std::size_t>(f)];
    for (std::size_t i = own.size(); i-- > 0;) {
      const Symbol& sym = symbols_[static_cast<std::size_t>(own[i])];
      if (sym.key == key && sym.declaration.start < offset) {
        variable = own[i];
        break;
      }
    }
  }
  if (variable < 0) variable = global_named(key);
  if (assigned && variable >= 0) return variable;
  for (int b : builtins_)
    if (symbols_[static_cast<std::size_t>(b)].key == key) return b;
  int called = function_named(key);
  if (called >= 0) return functions_[static_cast<std::size_t>(called)].symbol;
  return variable;
}

int Outline::symbol_at(std::size_t offset) const {
  auto after = std::upper_bound(references_.begin(), references_.end(), offset,
                                [](std::size_t o, const Reference& r) { return o < r.range.start; });
  if (after != references_.begin() && std::prev(after)->range.contains(offset))
    return std::prev(after)->symbol;
  for (std::size_t s = 0; s < symbols_.size(); ++s)
    if (symbols_[s].declaration.contains(offset)) return static_cast<int>(s);
  return -1;
}

std::vector<int> Outline::scope_at(std::size_t offset) const {
  std::vector<int> visible;
  std::vector<std::string> keys;
  auto add = [&](int s) {
    const std::string& key = symbols_[static_cast<std::size_t>(s)].key;
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;
    keys.push_back(key);
    visible.push_back(s);
  };
  int f = function_at(offset);
  if (f >= 0) {
    const std::vector<int>& own = variables_[static_cast<std::size_t>(f)];
    for (std::size_t i = own.size(); i-- > 0;)
      if (symbols_[static_cast<std::size_t>(own[i])].declaration.start < offset) add(own[i]);
  }
  for (int s : globals_) add(s);
  for (const Function& fn : functions_)
    if (fn.reached) add(fn.symbol);
  for (int b : builtins_) add(b);
  return visible;
}

}  // namespace morvel::check
