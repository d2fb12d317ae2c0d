// The command line: morvel <filename>.
#include <csignal>
#include <cstdio>

#include "morvel.h"

namespace {

int read_stdin(void*) {
  std::fflush(stdout);  // a prompt appears before input is waited for
  return std::getchar();
}

int write_stdout(void*, const char* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, stdout) == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows as a failed write
  if (argc != 2) {
    std::fputs("Usage: morvel <filename>\n", stdout);
    return 1;
  }
  static char text[10000];
  std::FILE* fp = std::fopen(argv[1], "rb");
  if (!fp) return 1;
  std::size_t n = std::fread(text, 1, sizeof text, fp);
  bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (failed) return 1;
  morvel_io io{read_stdin, write_stdout, nullptr};
  int status = morvel_run(text, n, &io);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("morvel: cannot write standard output\n", stderr);
    return 1;
  }
  return status;
}
