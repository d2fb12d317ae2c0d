// Code actions: a quick fix for every finding in the asked range that has a
// replacement, and "convert line ends to CR LF" whenever the text has a bare
// LF or a lone CR, which morvel does not take as a line end.
#include <algorithm>

#include "diagnostics.h"
#include "requests.h"

namespace morvel::lsp {

namespace {

bool overlaps(const Range &a, const Range &b) {
  auto before = [](Position x, Position y) {
    return x.line < y.line || (x.line == y.line && x.character < y.character);
  };
  return !before(a.end, b.start) && !before(b.end, a.start);
}

// Whether the client asked for kinds that leave this one out.
bool wanted(const json &only, const std::string &kind) {
  if (!only.is_array()) return true;
  for (const json &asked : only) {
    if (!asked.is_string()) continue;
    const std::string &prefix = asked.get_ref<const std::string &>();
    if (kind == prefix || kind.starts_with(prefix + ".")) return true;
  }
  return false;
}

json line_end_edits(const Document &doc) {
  LineIndex lines(doc.text);
  json edits = json::array();
  const std::string &text = doc.text;
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      i++;
    } else if (text[i] == '\n') {
      Position at = lines.position(i);
      edits.push_back({{"range", to_json(Range{at, at})}, {"newText", "\r"}});
    } else if (text[i] == '\r') {
      edits.push_back({{"range", to_json(lines.range(i, i + 1))}, {"newText", "\r\n"}});
    }
  }
  return edits;
}

}  // namespace

json code_actions(const Document &doc, const json &params, const std::string &readme) {
  Range asked = range_from(params.at("range"));
  json only = params.value("context", json::object()).value("only", json());
  json actions = json::array();
  if (wanted(only, "quickfix")) {
    for (const Finding &finding : check(doc)) {
      if (!finding.replacement || !overlaps(finding.range, asked)) continue;
      json edit = {{"range", to_json(finding.replace_range)}, {"newText", *finding.replacement}};
      std::string shown =
          finding.replacement->empty() ? "Remove the text" : "Write `" + *finding.replacement + "`";
      actions.push_back({{"title", shown + " (" + finding.id + ")"},
                         {"kind", "quickfix"},
                         {"isPreferred", true},
                         {"diagnostics", {to_diagnostic(finding, readme)}},
                         {"edit", {{"changes", {{doc.uri, {edit}}}}}}});
    }
  }
  json edits = line_end_edits(doc);
  if (!edits.empty() && wanted(only, "source.convertLineEnds"))
    actions.push_back({{"title", "Convert line ends to CR LF"},
                       {"kind", "source.convertLineEnds"},
                       {"edit", {{"changes", {{doc.uri, edits}}}}}});
  return actions;
}

}  // namespace morvel::lsp
