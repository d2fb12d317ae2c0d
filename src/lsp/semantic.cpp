// Semantic tokens: the program's own names by what they are, keywords and
// built-ins, in the protocol's relative encoding (UTF-16 columns, never
// across a line end).
#include <algorithm>

#include "requests.h"

namespace morvel::lsp {

namespace {

// Gathers tokens from two sources, the resolved names and the keyword and built-in words, sorts
// them by place and writes five integers for each. The values of this enum are indices into the
// legend's tokenTypes, so the two lists must keep the same order.
enum TokenType { kFunction, kVariable, kParameter, kKeyword };
// Each value is the bit 1 << i for the i-th name in the legend's tokenModifiers; the declaration
// of a global carries 1 | 4 = 5.
enum Modifier { kDeclaration = 1, kDefaultLibrary = 2, kGlobalScope = 4, kFunctionScope = 8 };

struct Token {
  std::size_t start, end;
  int type, modifiers;
};

Token classify(const Analysis &analysis, const Occurrence &occurrence) {
  const Symbol &symbol = analysis.symbols()[static_cast<std::size_t>(occurrence.symbol)];
  int declared = occurrence.declaration ? kDeclaration : 0;
  switch (symbol.kind) {
    case Symbol::kFunction: return {occurrence.start, occurrence.end, kFunction, declared | kGlobalScope};
    case Symbol::kGlobal: return {occurrence.start, occurrence.end, kVariable, declared | kGlobalScope};
    case Symbol::kParameter: return {occurrence.start, occurrence.end, kParameter, declared | kFunctionScope};
    case Symbol::kLocal: return {occurrence.start, occurrence.end, kVariable, declared | kFunctionScope};
    case Symbol::kBuiltin: return {occurrence.start, occurrence.end, kFunction, kDefaultLibrary};
  }
  // An empty token from 0 to 0, which the length check in semantic_tokens() drops.
  return {};
}

}  // namespace

json semantic_tokens_legend() {
  return {{"tokenTypes", {"function", "variable", "parameter", "keyword"}},
          {"tokenModifiers", {"declaration", "defaultLibrary", "globalScope", "functionScope"}}};
}

json semantic_tokens(const Document &doc) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  std::vector<Token> tokens;
  for (const Occurrence &occurrence : analysis.occurrences())
    tokens.push_back(classify(analysis, occurrence));
  for (const Word &word : analysis.words()) {
    if (word.kind == Word::kKeyword) tokens.push_back({word.start, word.end, kKeyword, 0});
    if (word.kind == Word::kBuiltin) tokens.push_back({word.start, word.end, kFunction, kDefaultLibrary});
  }
  // The encoding is relative to the previous token, so names and words collected in separate
  // passes must be merged into text order first.
  std::sort(tokens.begin(), tokens.end(), [](const Token &a, const Token &b) { return a.start < b.start; });
  json data = json::array();
  Position last;
  for (const Token &token : tokens) {
    Position start = lines.position(token.start);
    int line_end = static_cast<int>(lines.line_end(start.line));
    // A token that runs past its line is cut at the line end, before the line break.
    Position end = lines.position(std::min<std::size_t>(token.end, static_cast<std::size_t>(line_end)));
    int length = (end.line == start.line ? end.character : start.character) - start.character;
    // Skipping comes before last is updated, so the next token is still measured from the last one
    // written.
    if (length <= 0) continue;
    data.push_back(start.line - last.line);
    data.push_back(start.line == last.line ? start.character - last.character : start.character);
    data.push_back(length);
    data.push_back(token.type);
    data.push_back(token.modifiers);
    last = start;
  }
  return {{"data", data}};
}

}  // namespace morvel::lsp
