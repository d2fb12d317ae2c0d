// The debug adapter from its input bytes on: the framing, the JSON, and
// every request, on programs it may launch from a directory made at start
// (the seeds name them). Whatever the input, the session must end: the
// run is stopped and joined when the input is over.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "server.h"

namespace {

bool discard(void*, const char*, std::size_t) { return true; }

void write_program(const char* path, const char* text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("/tmp/morvel-dap-fuzz", 0755);
  write_program("/tmp/morvel-dap-fuzz/fact.c",
                "int calls;\r\nint fact(int n)\r\n{\r\n  calls = calls + 1;\r\n  if (n < 2) { return 1; }\r\n"
                "  return n * fact(n - 1);\r\n}\r\nint main()\r\n{\r\n  int r;\r\n  r = fact(4);\r\n"
                "  print(r);\r\n  print(10 / (r - 24));\r\n  return 0;\r\n}\r\n");
  write_program("/tmp/morvel-dap-fuzz/loop.c",
                "int main()\r\n{\r\n  int i;\r\n  while (1) {\r\n    i = i + 1;\r\n    putch(getche());\r\n  "
                "}\r\n}\r\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dap::channel out(discard, nullptr);
  dap::session s(out);
  dap::message_reader reader;
  reader.feed(reinterpret_cast<const char*>(data), size);
  dap::drain(reader, s, out);
  s.close();
  return 0;
}
