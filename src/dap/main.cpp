// morvel-dap: a debug adapter for morvel programs, over standard input and
// output. The editor starts it and talks the Debug Adapter Protocol.
#include <morvel.h>

#include <cstdio>
#include <cstring>

#include "server.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("morvel-dap %s\n", morvel_version());
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: morvel-dap\n"
          "A debug adapter for morvel programs: an editor starts it and speaks the\n"
          "Debug Adapter Protocol on its standard input and output.\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--stdio") != 0) {
      std::fprintf(stderr, "morvel-dap: unknown argument %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  return dap::serve_stdio();
}
