// How a symbol is shown (describe.h): the declaration line as the program
// would write it, and its kind in words naming the function it belongs to.
#include "describe.h"

namespace morvel::lsp {

std::string declaration(const Analysis &analysis, const Symbol &symbol) {
  std::string line = symbol.type + " " + symbol.name;
  if (symbol.kind != Symbol::kFunction) return line;
  line += "(";
  for (std::size_t i = 0; i < symbol.parameters.size(); i++) {
    const Symbol &parameter = analysis.symbols()[static_cast<std::size_t>(symbol.parameters[i])];
    line += (i ? ", " : "") + parameter.type + " " + parameter.name;
  }
  return line + ")";
}

std::string kind_words(const Analysis &analysis, const Symbol &symbol) {
  std::string owner =
      symbol.function >= 0 ? analysis.symbols()[static_cast<std::size_t>(symbol.function)].name : "";
  switch (symbol.kind) {
    case Symbol::kFunction: return "function";
    case Symbol::kGlobal: return "global variable";
    case Symbol::kParameter: return "parameter of " + owner;
    case Symbol::kLocal: return "local variable of " + owner;
    case Symbol::kBuiltin: return "built-in function";
  }
  return "";
}

}  // namespace morvel::lsp
