// What the server knows of the language without reading a program: its
// keywords and its five built-in functions, with their exact behaviour.
#ifndef MORVEL_LSP_BUILTINS_H
#define MORVEL_LSP_BUILTINS_H

#include <span>
#include <string_view>

namespace morvel::lsp {

struct Builtin {
  std::string_view name;
  std::string_view signature;    // as a call is written: "putch(e)"
  std::string_view parameter;    // the one parameter's label, "" for none
  std::string_view description;  // one paragraph, Markdown
};

std::span<const std::string_view> keywords();
std::span<const Builtin> builtins();
// name already folded to lower case; nullptr when it is none
const Builtin *find_builtin(std::string_view name);
bool is_keyword(std::string_view name);
std::string_view keyword_description(std::string_view name);

}  // namespace morvel::lsp

#endif
