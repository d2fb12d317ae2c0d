// The learner's check of one program, timed: the median of many runs.
// Usage: check_speed FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morvel.h"

// The file is read once before the loop, so each timing covers only morvel_check and its callback.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  int runs = argc > 2 ? std::atoi(argv[2]) : 200;
  // Adds up over all runs: 3 findings in each of 200 checks make 600, which the printf divides
  // back to 3.
  long findings = 0;
  auto count = [](void* ctx, const morvel_finding*) { ++*static_cast<long*>(ctx); };
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    morvel_check(text.data(), text.size(), nullptr, count, &findings);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Sorting puts the median at index size / 2 and the slowest last; 200 runs give times[100], the
  // upper of the two middle values.
  std::sort(times.begin(), times.end());
  std::printf("%zu bytes: median %.3f ms, slowest %.3f ms over %d checks (%ld findings each)\n", text.size(),
              times[times.size() / 2], times.back(), runs, findings / runs);
  return 0;
}
