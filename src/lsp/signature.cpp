// Signature help for the innermost open call at the cursor, of a program
// function or a built-in.
#include "builtins.h"
#include "describe.h"
#include "requests.h"

namespace morvel::lsp {

json signature_help(const Document &doc, Position at) {
  LineIndex lines(doc.text);
  Analysis analysis(doc.text);
  std::optional<CallSite> call = analysis.call_at(lines.offset(at));
  if (!call) return nullptr;
  std::string label, documentation;
  std::vector<std::string> parameters;
  if (const Builtin *builtin = find_builtin(call->key)) {
    label = builtin->signature;
    documentation = builtin->description;
    if (!builtin->parameter.empty()) parameters.emplace_back(builtin->parameter);
  } else {
    int function = analysis.function(call->key);
    if (function < 0) return nullptr;
    const Symbol &symbol = analysis.symbols()[static_cast<std::size_t>(function)];
    label = declaration(analysis, symbol);
    for (int parameter : symbol.parameters) {
      const Symbol &p = analysis.symbols()[static_cast<std::size_t>(parameter)];
      parameters.push_back(p.type + " " + p.name);
    }
  }
  json labels = json::array();
  for (const std::string &parameter : parameters) labels.push_back({{"label", parameter}});
  json signature = {{"label", label}, {"parameters", labels}};
  if (!documentation.empty()) signature["documentation"] = {{"kind", "markdown"}, {"value", documentation}};
  // Past the last parameter no parameter is marked: morvel ignores extra arguments.
  int active = call->argument;
  signature["activeParameter"] = active;
  return {{"signatures", {signature}}, {"activeSignature", 0}, {"activeParameter", active}};
}

}  // namespace morvel::lsp
