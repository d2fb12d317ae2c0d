// Hover: a function's signature line, a variable's kind and type, a
// built-in's or keyword's description.
#include "builtins.h"
#include "describe.h"
#include "requests.h"

namespace morvel::lsp {

// Answers what stands under the cursor, with a Markdown text and the range it applies to. hover
// analyses the text anew, tries the program's own names first, and then the keywords and built-ins
// among the words. A null result tells the client there is nothing to show.
static json markdown(const std::string &value, Range range) {
  return {{"contents", {{"kind", "markdown"}, {"value", value}}}, {"range", to_json(range)}};
}

json hover(const Document &doc, Position at) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  std::size_t offset = lines.offset(at);
  if (const Occurrence *occurrence = analysis.occurrence_at(offset)) {
    const Symbol &symbol = analysis.symbols()[static_cast<std::size_t>(occurrence->symbol)];
    std::string text =
        "```morvel\n" + declaration(analysis, symbol) + "\n```\n\n" + kind_words(analysis, symbol);
    if (symbol.kind != Symbol::kFunction) text += "; type `" + symbol.type + "`";
    return markdown(text, lines.range(occurrence->start, occurrence->end));
  }
  const Word *word = analysis.word_at(offset);
  if (!word) return nullptr;
  Range range = lines.range(word->start, word->end);
  if (word->kind == Word::kBuiltin) {
    // Not null here: add_words marks a word kBuiltin just when find_builtin knows this same key.
    const Builtin *builtin = find_builtin(word->key);
    return markdown("```morvel\n" + std::string(builtin->signature) +
                        "\n```\n\nbuilt-in function: " + std::string(builtin->description),
                    range);
  }
  if (word->kind == Word::kKeyword) return markdown(std::string(keyword_description(word->key)), range);
  // Left over are kUnknown words, names the program uses without declaring them.
  return nullptr;
}

}  // namespace morvel::lsp
