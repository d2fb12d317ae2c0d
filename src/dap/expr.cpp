// Design: a small tokenizer with the interpreter's character classes, a
// recursive-descent parser with one function per precedence level, and a
// tree evaluated with the interpreter's result slots: an operand missing
// right before `)` keeps the value its slot holds, so `(1 + 2 + )` is 5 here
// as in a program. Parsing and evaluating are apart so that a breakpoint
// condition is parsed once and evaluated at every hit.
#include "expr.h"

#include <climits>
#include <cstdint>

namespace dap {

// Turns text into a tree of nodes and computes its value against a name_scope. The parser keeps
// one token of lookahead in cur_ while its level functions descend from relations to atoms and
// build the tree. The evaluator then walks the tree and writes results into int slots that its
// callers own. Both halves report an error by throwing a std::string, caught in parse_all and in
// expression::evaluate, so these errors reach the caller as text.
enum class node_kind { number, name, missing, negate, chain, relation };

struct expr_node {
  node_kind kind;
  int value = 0;     // number
  std::string name;  // name, folded
  std::vector<std::unique_ptr<expr_node>> operands;
  std::string ops;  // chain: the operator before each operand after the first; relation: one code
};

namespace {

// Counts entries into level0: the whole expression is one and each open parenthesis adds one, so
// 199 nested parentheses parse and 200 are refused. This bounds the recursion of both parsing and
// evaluating.
constexpr int DEPTH_LIMIT = 200;
constexpr std::size_t NAME_LIMIT = 30;

bool is_delimiter(char c) {
  // The length 19 takes in the literal's terminating null after its 18 characters.
  return std::string_view(" !;,+-<>'/*%^=()\t\r", 19).find(c) != std::string_view::npos || c == '\0';
}
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_keyword(std::string_view word) {
  for (std::string_view k : {"if", "else", "for", "do", "while", "char", "int", "return", "end"})
    if (word == k) return true;
  return false;
}

enum class tk { end, number, name, keyword, string, op, character, bad };

struct token {
  tk kind = tk::end;
  std::string text;
  char op = 0;  // tk::op: + - * / % ( ) = ^ ; , and < > L (<=) G (>=) E (==) N (!=)
  int value = 0;
};

// The leading digits, taken modulo 2^32 as the interpreter takes them.
int leading_number(std::string_view text) {
  // Unsigned arithmetic makes the wrap well defined: 4294967295 gives -1 and 4294967297 gives 1.
  // Reading stops at the first character that is no digit, so 12ab is 12.
  std::uint32_t n = 0;
  for (char c : text) {
    if (!is_digit(c)) break;
    n = n * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return static_cast<int>(n);
}

class parser {
 public:
  explicit parser(std::string_view text) : text_(text) {}

  // Primes cur_ with the first token, parses, and requires that nothing is left over: `a b` fails
  // at b. Returns null with error set when anything below called fail.
  std::unique_ptr<expr_node> parse_all(std::string& error) {
    try {
      next();
      if (cur_.kind == tk::end) fail("no expression present");
      auto root = level0();
      if (cur_.kind != tk::end) fail(leftover());
      return root;
    } catch (const std::string& why) {
      error = why;
      return nullptr;
    }
  }

 private:
  [[noreturn]] void fail(std::string why) { throw why; }

  std::string leftover() const {
    // level1 takes a single comparison, so in `a < b < c` the second < is still the current token
    // here and gets its own message.
    if (cur_.kind == tk::op && std::string_view("<>LGEN").find(cur_.op) != std::string_view::npos)
      return "one comparison per level: write (a < b) < c";
    return "unexpected " + shown(cur_) + " after the expression";
  }

  static std::string shown(const token& t) {
    switch (t.kind) {
      case tk::end: return "end";
      case tk::string: return "string \"" + t.text + "\"";
      default: return "'" + t.text + "'";
    }
  }

  // Reads the token at at_ into cur_ and leaves at_ just past it, which level0 relies on to peek
  // ahead. At the end of the text, or at a null byte, cur_ stays tk::end however often this is
  // called.
  void next() {
    while (at_ < text_.size() && is_white(text_[at_])) ++at_;
    cur_ = token{};
    if (at_ >= text_.size() || text_[at_] == '\0') return;
    char c = text_[at_];
    std::size_t start = at_;
    if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') fail("comments are not evaluated");
    // Pairs are tried before single characters, or `<=` would come out as < and then =. A !
    // without = matches no case and ends in the failure at the bottom.
    if ((c == '=' || c == '!' || c == '<' || c == '>') && at_ + 1 < text_.size() && text_[at_ + 1] == '=') {
      at_ += 2;
      cur_ = {tk::op, std::string(text_.substr(start, 2)),
              c == '='   ? 'E'
              : c == '!' ? 'N'
              : c == '<' ? 'L'
                         : 'G'};
      return;
    }
    if (std::string_view("<>+-*^/%=;(),").find(c) != std::string_view::npos) {
      ++at_;
      cur_ = {tk::op, std::string(1, c), c};
      return;
    }
    if (c == '\'') return character();
    if (c == '"') return string_literal();
    // A word runs to the next delimiter and its first character alone decides the kind, so 12ab is
    // one number token, not a number and a name.
    if (is_digit(c) || is_letter(c)) {
      while (at_ < text_.size() && !is_delimiter(text_[at_])) ++at_;
      cur_.text = std::string(text_.substr(start, at_ - start));
      if (is_digit(c)) {
        cur_.kind = tk::number;
        cur_.value = leading_number(cur_.text);
      } else {
        cur_.text = folded_name(cur_.text);
        // Tested after folding, so IF is a keyword as well.
        cur_.kind = is_keyword(cur_.text) ? tk::keyword : tk::name;
      }
      return;
    }
    fail("unexpected character '" + std::string(1, c) + "'");
  }

  // A raw character between quotes: no escapes, as in a program.
  void character() {
    if (at_ + 1 >= text_.size()) fail("closing quote expected");
    cur_.kind = tk::character;
    // The cast through signed char fixes the value on platforms where plain char is unsigned: 'A'
    // is 65 and byte 200 is -56. A quote between quotes is accepted and gives 39.
    cur_.value = static_cast<signed char>(text_[at_ + 1]);
    cur_.text = std::string(text_.substr(at_, 3));
    if (at_ + 2 >= text_.size() || text_[at_ + 2] != '\'') fail("closing quote expected");
    at_ += 3;
  }

  // Strings become tokens only so that atom can refuse them with a clear message.
  void string_literal() {
    std::size_t end = text_.find('"', at_ + 1);
    if (end == std::string_view::npos) fail("syntax error: the string has no closing quote");
    cur_ = {tk::string, std::string(text_.substr(at_ + 1, end - at_ - 1))};
    at_ = end + 1;
  }

  bool at_op(char op) const { return cur_.kind == tk::op && cur_.op == op; }

  // Holds one level of depth for as long as a level0 call lasts. When the constructor throws, its
  // destructor does not run and depth_ stays one too high; the parse is over by then.
  struct nesting {
    explicit nesting(parser& p) : p_(p) {
      if (++p_.depth_ > DEPTH_LIMIT) p_.fail("expression nested too deeply");
    }
    ~nesting() { --p_.depth_; }
    parser& p_;
  };

  // level 0: an assignment is refused, anything else is a relation.
  std::unique_ptr<expr_node> level0() {
    nesting guard(*this);
    if (cur_.kind == tk::name) {
      // Looks at the raw text after the name, without consuming a token: `a = 1` is refused here
      // while `a == 1` goes on. Parentheses come back through level0, so `(a = 1)` is refused too.
      std::size_t after = at_;
      while (after < text_.size() && is_white(text_[after])) ++after;
      bool lone_equals = after < text_.size() && text_[after] == '=' &&
                         (after + 1 >= text_.size() || text_[after + 1] != '=');
      if (lone_equals) fail("assignments are not evaluated: change " + cur_.text + " in the Variables view");
    }
    return level1();
  }

  // level 1: one relational operator at most.
  std::unique_ptr<expr_node> level1() {
    auto left = chain(2);
    if (cur_.kind != tk::op || std::string_view("<>LGEN").find(cur_.op) == std::string_view::npos)
      return left;
    auto node = std::make_unique<expr_node>();
    node->kind = node_kind::relation;
    node->ops = std::string(1, cur_.op);
    next();
    node->operands.push_back(std::move(left));
    node->operands.push_back(chain(2));
    return node;
  }

  // level 2 (+ -) and level 3 (* / %), left to right.
  std::unique_ptr<expr_node> chain(int level) {
    // Level 2 takes its operands from level 3, and level 3 from level4, which makes * / % bind
    // tighter than + and -.
    std::string_view ops = level == 2 ? "+-" : "*/%";
    auto first = level == 2 ? chain(3) : level4();
    // A lone operand is returned as it is, so a chain node has at least two operands.
    if (cur_.kind != tk::op || ops.find(cur_.op) == std::string_view::npos) return first;
    auto node = std::make_unique<expr_node>();
    node->kind = node_kind::chain;
    node->operands.push_back(std::move(first));
    while (cur_.kind == tk::op && ops.find(cur_.op) != std::string_view::npos) {
      // ops[i - 1] stands before operands[i]: `8 - 3 - 2` gives the operands 8, 3, 2 and the ops
      // "--", evaluated as (8 - 3) - 2 = 3.
      node->ops += cur_.op;
      next();
      node->operands.push_back(level == 2 ? chain(3) : level4());
    }
    return node;
  }

  // level 4: one optional sign.
  std::unique_ptr<expr_node> level4() {
    // The sign binds tighter than any binary operator. A second sign directly after it reaches
    // atom and is a syntax error, but `3 - -2` works, since the first minus belongs to the chain.
    if (!at_op('+') && !at_op('-')) return level5();
    bool negative = at_op('-');
    next();
    auto operand = level5();
    if (!negative) return operand;
    auto node = std::make_unique<expr_node>();
    node->kind = node_kind::negate;
    node->operands.push_back(std::move(operand));
    return node;
  }

  // level 5: a parenthesised expression or an atom.
  std::unique_ptr<expr_node> level5() {
    if (!at_op('(')) return atom();
    next();
    auto inner = level0();
    // A missing operand leaves its closing parenthesis unread, so it is still the current token
    // here.
    if (!at_op(')')) fail("parentheses expected");
    next();
    return inner;
  }

  std::unique_ptr<expr_node> atom() {
    auto node = std::make_unique<expr_node>();
    switch (cur_.kind) {
      case tk::number:
      case tk::character:
        node->kind = node_kind::number;
        node->value = cur_.value;
        break;
      case tk::name:
        node->kind = node_kind::name;
        node->name = cur_.text;
        // Advances early to see whether a parenthesis follows, and so returns without the shared
        // next() at the end.
        next();
        if (at_op('(')) fail("calls are not evaluated: " + node->name + " is a function");
        return node;
      case tk::string: fail("a string is not a value");
      case tk::op:
        // The parenthesis is not consumed: level5 needs it to close the group. Without an open
        // group, parse_all reports it as left over.
        if (cur_.op == ')') {  // a missing operand: the slot keeps its value
          node->kind = node_kind::missing;
          return node;
        }
        if (cur_.op == '^') fail("^ is not an operator");
        fail("syntax error at '" + cur_.text + "'");
      case tk::end: fail("syntax error: the expression ends too early");
      default: fail("syntax error at '" + cur_.text + "'");
    }
    next();
    return node;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  token cur_;
  int depth_ = 0;
};

int wrap(std::int64_t v) {
  // Keeps the low 32 bits, so INT_MAX + 1 becomes INT_MIN and the negation of INT_MIN is INT_MIN
  // again.
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

class evaluator {
 public:
  explicit evaluator(const name_scope& names) : names_(names) {}

  // Into the caller's slot, as each level of the interpreter does.
  void eval(const expr_node& n, int& slot) const {
    switch (n.kind) {
      // The slot is left untouched, which is how a missing operand takes the value written there
      // before.
      case node_kind::missing: return;
      case node_kind::number: slot = n.value; return;
      case node_kind::name: slot = lookup(n.name); return;
      case node_kind::negate:
        eval(*n.operands[0], slot);
        slot = wrap(-static_cast<std::int64_t>(slot));
        return;
      case node_kind::chain: return chain(n, slot);
      case node_kind::relation: return relation(n, slot);
    }
  }

 private:
  int lookup(const std::string& name) const {
    // Functions are checked first, so a variable that shares a function's name cannot be read.
    if (names_.is_function(name)) throw "calls are not evaluated: " + name + " is a function";
    auto v = names_.variable(name);
    if (!v) throw "not a variable: " + name;
    return *v;
  }

  void chain(const expr_node& n, int& slot) const {
    eval(*n.operands[0], slot);
    // Starts at 0 and keeps the last right operand: `(10 - 3 - )` computes 10 - 3 = 7, then 7 - 3
    // = 4, while `(4 * )` multiplies by 0. Declaring it inside the loop would lose this.
    int right = 0;  // one slot for every right operand
    for (std::size_t i = 1; i < n.operands.size(); ++i) {
      eval(*n.operands[i], right);
      slot = apply(n.ops[i - 1], slot, right);
    }
  }

  static int apply(char op, int a, int b) {
    // Widened to 64 bits, where no sum, difference or product of two ints can overflow; wrap then
    // cuts the result.
    std::int64_t x = a, y = b;
    switch (op) {
      case '+': return wrap(x + y);
      case '-': return wrap(x - y);
      case '*': return wrap(x * y);
      default: break;
    }
    // The explicit std::string matters: a thrown literal would be a const char* and pass by the
    // handler in evaluate.
    if (b == 0) throw std::string("division by zero");
    // The quotient 2147483648 does not fit an int and the division would be undefined in C++, so
    // both results are given directly.
    if (a == INT_MIN && b == -1) return op == '/' ? INT_MIN : 0;
    return op == '/' ? a / b : a % b;
  }

  void relation(const expr_node& n, int& slot) const {
    eval(*n.operands[0], slot);
    // A missing right side compares with 0: `(5 > )` is 1.
    int right = 0;
    eval(*n.operands[1], right);
    switch (n.ops[0]) {
      case '<': slot = slot < right; break;
      case '>': slot = slot > right; break;
      case 'L': slot = slot <= right; break;
      case 'G': slot = slot >= right; break;
      case 'E': slot = slot == right; break;
      default: slot = slot != right; break;
    }
  }

  const name_scope& names_;
};

}  // namespace

std::string folded_name(std::string_view name) {
  // Cut first, so names that agree in their first 30 characters become the same name.
  std::string folded(name.substr(0, NAME_LIMIT));
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// These are defined here because destroying the unique_ptr to expr_node needs the complete type,
// which the header only declares.
expression::expression() = default;
expression::~expression() = default;
expression::expression(expression&&) noexcept = default;
expression& expression::operator=(expression&&) noexcept = default;

expression expression::parse(std::string_view text) {
  expression e;
  e.root_ = parser(text).parse_all(e.error_);
  // Keeps the rule that an expression without a tree has a nonempty error; breakpoint parsing
  // takes an empty error() as success.
  if (!e.root_ && e.error_.empty()) e.error_ = "no expression";
  return e;
}

std::optional<int> expression::evaluate(const name_scope& names, std::string* error) const {
  if (!root_) {
    if (error) *error = error_;
    return std::nullopt;
  }
  try {
    // The outermost slot starts at 0, so `()` evaluates to 0.
    int value = 0;
    evaluator(names).eval(*root_, value);
    return value;
  } catch (const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
  }
}

}  // namespace dap
