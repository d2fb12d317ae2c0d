#include "big_stack.h"

#include <pthread.h>

#include <cstddef>

namespace morvel {

namespace {

// Address space only: pages are committed as the recursion reaches them.
// The deepest nesting the guard allows takes about 25 MB in a sanitizer build.
constexpr std::size_t STACK_BYTES = std::size_t{128} << 20;

struct job {
  const std::function<int()>* work;
  int status;
};

void* run_job(void* arg) {
  auto* j = static_cast<job*>(arg);
  j->status = (*j->work)();
  return nullptr;
}

}  // namespace

int run_with_big_stack(const std::function<int()>& work) {
  job j{&work, 1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, STACK_BYTES);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run_job, &j);
  pthread_attr_destroy(&attr);
  if (rc != 0) return work();  // no thread to be had: run here
  pthread_join(thread, nullptr);
  return j.status;
}

}  // namespace morvel
