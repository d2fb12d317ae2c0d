// The open documents (documents.h): a full change replaces the text, a
// ranged one splices it at the protocol's positions, counted in the text
// as it stood before the change.
#include "documents.h"

#include <algorithm>

namespace morvel::lsp {

void Documents::open(const std::string &uri, std::string text, long long version) {
  docs_[uri] = Document{uri, std::move(text), version};
}

bool Documents::change(const std::string &uri, const std::optional<Range> &range, const std::string &text,
                       long long version) {
  auto found = docs_.find(uri);
  if (found == docs_.end()) return false;
  Document &doc = found->second;
  if (!range) {
    doc.text = text;
  } else {
    LineIndex lines(doc.text);
    std::size_t start = lines.offset(range->start), end = lines.offset(range->end);
    if (end < start) std::swap(start, end);
    doc.text.replace(start, end - start, text);
  }
  doc.version = version;
  return true;
}

const Document *Documents::find(const std::string &uri) const {
  auto found = docs_.find(uri);
  return found == docs_.end() ? nullptr : &found->second;
}

}  // namespace morvel::lsp
