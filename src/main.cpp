// The command line: morvel <filename>.
#include <csignal>
#include <iostream>

#include "morvel.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows as a failed write
  int status = morvel::morvel_main(argc, argv, std::cin, std::cout);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "morvel: cannot write standard output\n";
    return 1;
  }
  return status;
}
