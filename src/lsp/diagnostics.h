// The learner's check, run on a document: its findings with their places in
// the protocol's terms.
#ifndef MORVEL_LSP_DIAGNOSTICS_H
#define MORVEL_LSP_DIAGNOSTICS_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "documents.h"

namespace morvel::lsp {

struct Finding {
  int severity;
  std::string id, message, interpreter_message;
  Range range;
  std::optional<std::string> replacement;
  Range replace_range;
};

std::vector<Finding> check(const Document &doc);
nlohmann::json to_diagnostic(const Finding &finding, const std::string &readme);

}  // namespace morvel::lsp

#endif
