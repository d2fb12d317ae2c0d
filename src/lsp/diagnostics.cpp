// Diagnostics are the learner's check's findings, published on every open
// and change. Each links to the README's section that lists the ids.
#include "diagnostics.h"

#include <morvel.h>

#include "requests.h"

namespace morvel::lsp {

namespace {

struct Collect {
  const LineIndex &lines;
  std::vector<Finding> findings;
};

void collect(void *ctx, const morvel_finding *f) {
  auto *into = static_cast<Collect *>(ctx);
  Finding finding{static_cast<int>(f->severity),
                  f->id ? f->id : "",
                  f->message ? f->message : "",
                  f->interpreter_message ? f->interpreter_message : "",
                  into->lines.range(f->start.offset, f->end.offset),
                  std::nullopt,
                  {}};
  if (f->replacement) {
    finding.replacement = f->replacement;
    finding.replace_range = into->lines.range(f->replace_start.offset, f->replace_end.offset);
  }
  into->findings.push_back(std::move(finding));
}

// The README's section "The learner's check", which lists every id, as a
// Markdown renderer anchors its heading.
constexpr const char *kChecksAnchor = "#the-learners-check";

}  // namespace

std::vector<Finding> check(const Document &doc) {
  LineIndex lines(doc.text);
  Collect into{lines, {}};
  morvel_check(doc.text.data(), doc.text.size(), nullptr, collect, &into);
  return std::move(into.findings);
}

json to_diagnostic(const Finding &finding, const std::string &readme) {
  std::string message = finding.message;
  if (!finding.interpreter_message.empty())
    message += " (morvel reports \"" + finding.interpreter_message + "\")";
  json diagnostic = {{"range", to_json(finding.range)},
                     {"severity", finding.severity},
                     {"code", finding.id},
                     {"source", "morvel"},
                     {"message", message}};
  if (!readme.empty()) diagnostic["codeDescription"] = {{"href", readme + kChecksAnchor}};
  return diagnostic;
}

json diagnostics(const Document &doc, const std::string &readme) {
  json out = json::array();
  for (const Finding &finding : check(doc)) out.push_back(to_diagnostic(finding, readme));
  return out;
}

}  // namespace morvel::lsp
