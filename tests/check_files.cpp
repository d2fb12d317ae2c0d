// For the tests: the learner's check of each file named, one line per
// error or warning ("FILE:LINE:COLUMN: ID: MESSAGE"). Exit status 1 when
// any file has one.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "morvel.h"

namespace {

struct file_report {
  const char* name;
  int complaints;
};

void print_finding(void* ctx, const morvel_finding* f) {
  auto* r = static_cast<file_report*>(ctx);
  if (f->severity == MORVEL_SEVERITY_NOTE) return;
  ++r->complaints;
  std::printf("%s:%d:%d: %s: %s\n", r->name, f->start.line, f->start.column, f->id, f->message);
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    file_report r{argv[i], 0};
    morvel_check(text.data(), text.size(), nullptr, print_finding, &r);
    if (r.complaints) status = 1;
  }
  return status;
}
