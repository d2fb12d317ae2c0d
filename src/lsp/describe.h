// How a symbol is shown: its declaration line and its kind in words.
#ifndef MORVEL_LSP_DESCRIBE_H
#define MORVEL_LSP_DESCRIBE_H

#include <string>

#include "analysis.h"

namespace morvel::lsp {

// "int add(int a, int b)" for a function, "int total" for a variable.
std::string declaration(const Analysis &analysis, const Symbol &symbol);
// "global variable", "parameter of add", "local variable of main", "function".
std::string kind_words(const Analysis &analysis, const Symbol &symbol);

}  // namespace morvel::lsp

#endif
