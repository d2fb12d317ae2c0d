// Definition, references and rename follow the analysis's resolution of
// each name, so a local that hides a global is its own symbol.
#include <algorithm>
#include <cctype>

#include "builtins.h"
#include "requests.h"
#include "server.h"

namespace morvel::lsp {

namespace {

json location(const Document &doc, const LineIndex &lines, std::size_t start, std::size_t end) {
  return {{"uri", doc.uri}, {"range", to_json(lines.range(start, end))}};
}

// A name the tokenizer reads back as one name: a letter, then letters,
// digits or `_` (other characters would end it or join the next token), no
// keyword or built-in, and within the 30 characters that count.
std::string name_problem(const std::string &name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
    return "a name starts with a letter";
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return "a name holds only letters, digits and _";
  if (name.size() > 30) return "only the first 30 characters of a name count";
  std::string key = name_key(name);
  if (is_keyword(key)) return "`" + name + "` is a keyword";
  if (find_builtin(key)) return "`" + name + "` is a built-in function";
  return "";
}

// Whether another symbol of that name would take over some of the renamed
// one's places, or lose its own: any function or global, and any variable
// of the same function.
bool clashes(const Analysis &analysis, const Symbol &renamed, const std::string &key) {
  for (const Symbol &other : analysis.symbols()) {
    if (other.key != key || &other == &renamed) continue;
    bool wide = other.kind == Symbol::kFunction || other.kind == Symbol::kGlobal ||
                renamed.kind == Symbol::kFunction || renamed.kind == Symbol::kGlobal;
    if (wide || other.function == renamed.function) return true;
  }
  return false;
}

}  // namespace

json definition(const Document &doc, Position at) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  const Occurrence *occurrence = analysis.occurrence_at(lines.offset(at));
  if (!occurrence) return nullptr;
  const Symbol &symbol = analysis.symbols()[static_cast<std::size_t>(occurrence->symbol)];
  return location(doc, lines, symbol.start, symbol.end);
}

json references(const Document &doc, Position at, bool with_declaration) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  const Occurrence *occurrence = analysis.occurrence_at(lines.offset(at));
  json out = json::array();
  if (!occurrence) return out;
  for (const Occurrence &other : analysis.occurrences())
    if (other.symbol == occurrence->symbol && (with_declaration || !other.declaration))
      out.push_back(location(doc, lines, other.start, other.end));
  return out;
}

json prepare_rename(const Document &doc, Position at) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  const Occurrence *occurrence = analysis.occurrence_at(lines.offset(at));
  if (!occurrence) return nullptr;
  return {{"range", to_json(lines.range(occurrence->start, occurrence->end))},
          {"placeholder", doc.text.substr(occurrence->start, occurrence->end - occurrence->start)}};
}

json rename(const Document &doc, Position at, const std::string &new_name) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  const Occurrence *occurrence = analysis.occurrence_at(lines.offset(at));
  if (!occurrence) throw RpcError{kRequestFailed, "no function or variable of the program here"};
  const Symbol &symbol = analysis.symbols()[static_cast<std::size_t>(occurrence->symbol)];
  if (std::string problem = name_problem(new_name); !problem.empty()) throw RpcError{kRequestFailed, problem};
  if (clashes(analysis, symbol, name_key(new_name)))
    throw RpcError{kRequestFailed, "`" + new_name + "` is already a name there"};
  json edits = json::array();
  for (const Occurrence &other : analysis.occurrences())
    if (other.symbol == occurrence->symbol)
      edits.push_back({{"range", to_json(lines.range(other.start, other.end))}, {"newText", new_name}});
  return {{"changes", {{doc.uri, edits}}}};
}

}  // namespace morvel::lsp
