// Completion: the keywords, the built-ins, the program's functions and the
// variables visible at the cursor; nothing inside a comment or a string.
// The client filters by what is typed.
#include "builtins.h"
#include "describe.h"
#include "requests.h"

namespace morvel::lsp {

namespace {

// Builds the list offered at a cursor. The position becomes an offset, and a cursor in a comment
// or string ends the work early with an empty list. Otherwise item shapes each entry, from the
// fixed tables first and then from an analysis made afresh for the request. The enumerators are
// the protocol's item kind numbers.
enum ItemKind { kFunctionItem = 3, kVariableItem = 6, kKeywordItem = 14 };

json item(const std::string &label, int kind, const std::string &detail, const std::string &documentation) {
  json out = {{"label", label}, {"kind", kind}, {"detail", detail}};
  if (!documentation.empty()) out["documentation"] = {{"kind", "markdown"}, {"value", documentation}};
  return out;
}

}  // namespace

json completion(const Document &doc, Position at) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  std::size_t offset = lines.offset(at);
  json items = json::array();
  if (analysis.in_comment_or_string(offset)) return {{"isIncomplete", false}, {"items", items}};
  for (std::string_view keyword : keywords())
    items.push_back(
        item(std::string(keyword), kKeywordItem, "keyword", std::string(keyword_description(keyword))));
  for (const Builtin &builtin : builtins())
    items.push_back(item(std::string(builtin.name), kFunctionItem, std::string(builtin.signature),
                         std::string(builtin.description)));
  // Goes through all symbols rather than the visible ones, so a function defined below the cursor
  // is offered too.
  for (const Symbol &symbol : analysis.symbols())
    if (symbol.kind == Symbol::kFunction)
      items.push_back(item(symbol.name, kFunctionItem, declaration(analysis, symbol), "function"));
  for (int index : analysis.visible(offset)) {
    const Symbol &symbol = analysis.symbols()[static_cast<std::size_t>(index)];
    // Functions were added by the loop above and would otherwise be listed twice.
    if (symbol.kind == Symbol::kFunction) continue;
    items.push_back(
        item(symbol.name, kVariableItem, declaration(analysis, symbol), kind_words(analysis, symbol)));
  }
  return {{"isIncomplete", false}, {"items", items}};
}

}  // namespace morvel::lsp
