// The open texts, by URI, as the client last sent them. Nothing else is
// kept per file: what the features need is derived from the text on demand.
#ifndef MORVEL_LSP_DOCUMENTS_H
#define MORVEL_LSP_DOCUMENTS_H

#include <map>
#include <optional>
#include <string>

#include "text.h"

namespace morvel::lsp {

struct Document {
  std::string uri;
  std::string text;
  long long version = 0;
  LineIndex lines() const { return LineIndex(text); }
};

class Documents {
 public:
  void open(const std::string &uri, std::string text, long long version);
  void close(const std::string &uri) { docs_.erase(uri); }
  // Replaces the whole text (range empty) or the range; false for an
  // unknown document.
  bool change(const std::string &uri, const std::optional<Range> &range, const std::string &text,
              long long version);
  const Document *find(const std::string &uri) const;
  const std::map<std::string, Document> &all() const { return docs_; }

 private:
  std::map<std::string, Document> docs_;
};

}  // namespace morvel::lsp

#endif
