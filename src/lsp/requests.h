// The features, one file each; each answers from one document's text (or
// all open ones) and returns the protocol's JSON result.
#ifndef MORVEL_LSP_REQUESTS_H
#define MORVEL_LSP_REQUESTS_H

#include <nlohmann/json.hpp>
#include <string>

#include "analysis.h"
#include "documents.h"

namespace morvel::lsp {

using nlohmann::json;

json to_json(Position position);
json to_json(Range range);
Position position_from(const json &position);  // throws nlohmann's errors on a bad shape
Range range_from(const json &range);

json diagnostics(const Document &doc, const std::string &readme);
json code_actions(const Document &doc, const json &params, const std::string &readme);
json hover(const Document &doc, Position at);
json completion(const Document &doc, Position at);
json signature_help(const Document &doc, Position at);
json definition(const Document &doc, Position at);
json references(const Document &doc, Position at, bool with_declaration);
json prepare_rename(const Document &doc, Position at);
json rename(const Document &doc, Position at, const std::string &new_name);
json document_symbols(const Document &doc);
json workspace_symbols(const Documents &docs, const std::string &query);
json semantic_tokens_legend();
json semantic_tokens(const Document &doc);

}  // namespace morvel::lsp

#endif
