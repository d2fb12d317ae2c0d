// Document symbols (functions with their parameters, and globals) and
// workspace symbols (the same across the open files, by a part of the name).
#include "describe.h"
#include "requests.h"

namespace morvel::lsp {

namespace {

// Builds the outline of one document and the name search over all open ones, analysing each text
// afresh on every call. Both list functions and globals; parameters appear only in the outline, as
// children of their function. The numbers are the protocol's own symbol kinds and go out as they
// stand.
enum SymbolKind { kFunctionKind = 12, kVariableKind = 13 };

json document_symbol(const Analysis &analysis, const LineIndex &lines, const Symbol &symbol) {
  // The range covers the symbol's extent and selectionRange just its name; the protocol wants the
  // second inside the first.
  json out = {{"name", symbol.name},
              {"detail", declaration(analysis, symbol)},
              {"kind", symbol.kind == Symbol::kFunction ? kFunctionKind : kVariableKind},
              {"range", to_json(lines.range(symbol.extent_start, symbol.extent_end))},
              {"selectionRange", to_json(lines.range(symbol.start, symbol.end))}};
  if (symbol.kind == Symbol::kFunction) {
    json children = json::array();
    // Parameters are indices into analysis.symbols(); the recursion ends at a symbol that is not a
    // function.
    for (int parameter : symbol.parameters)
      children.push_back(
          document_symbol(analysis, lines, analysis.symbols()[static_cast<std::size_t>(parameter)]));
    out["children"] = children;
  }
  return out;
}

bool top_level(const Symbol &symbol) {
  return symbol.kind == Symbol::kFunction || symbol.kind == Symbol::kGlobal;
}

}  // namespace

json document_symbols(const Document &doc) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  json out = json::array();
  for (const Symbol &symbol : analysis.symbols())
    if (top_level(symbol)) out.push_back(document_symbol(analysis, lines, symbol));
  return out;
}

json workspace_symbols(const Documents &docs, const std::string &query) {
  // Keys are compared, not spellings, so the query must go through name_key() as well.
  std::string wanted = name_key(query);
  json out = json::array();
  for (const auto &[uri, doc] : docs.all()) {
    LineIndex lines(doc.text);
    Analysis analysis(doc.text);
    for (const Symbol &symbol : analysis.symbols()) {
      // The query may match in any part of the key, not just at its start.
      if (!top_level(symbol) || symbol.key.find(wanted) == std::string::npos) continue;
      out.push_back(
          {{"name", symbol.name},
           {"kind", symbol.kind == Symbol::kFunction ? kFunctionKind : kVariableKind},
           {"containerName", declaration(analysis, symbol)},
           {"location", {{"uri", uri}, {"range", to_json(lines.range(symbol.start, symbol.end))}}}});
    }
  }
  return out;
}

}  // namespace morvel::lsp
