// Expressions typed by the user (a watch, a hover, a breakpoint condition,
// a new value): names, numbers, character constants, parentheses and the
// operators, with the interpreter's precedence and arithmetic. Calls and
// assignments are refused: evaluating must never change the run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dap {

// What names mean where the expression is evaluated.
class name_scope {
 public:
  virtual ~name_scope() = default;
  // The value of the variable `name` (folded and cut as the interpreter
  // cuts names), or nothing when no variable has that name.
  virtual std::optional<int> variable(std::string_view name) const = 0;
  // A program function or a built-in: the interpreter would call it.
  virtual bool is_function(std::string_view name) const = 0;
};

struct expr_node;

class expression {
 public:
  expression();
  ~expression();
  expression(expression&&) noexcept;
  expression& operator=(expression&&) noexcept;

  // Parses text; error() says why it is not an expression ("" when it is).
  static expression parse(std::string_view text);
  const std::string& error() const { return error_; }
  // The value, or the reason there is none (in *error).
  std::optional<int> evaluate(const name_scope& names, std::string* error) const;

 private:
  std::unique_ptr<expr_node> root_;
  std::string error_;
};

// A name as the interpreter keeps it: letters folded to lower case, at most
// 30 characters.
std::string folded_name(std::string_view name);

}  // namespace dap
