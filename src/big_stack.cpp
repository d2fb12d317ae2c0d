#include "big_stack.h"

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace morvel {

namespace {

// Address space only: pages are committed as the recursion reaches them.
// The deepest nesting the guard allows takes about 25 MB in a sanitizer build.
constexpr std::size_t STACK_BYTES = std::size_t{128} << 20;

// One thread with the big stack, started on first use and kept, so that a
// run costs no thread creation (in-process callers run many).
struct worker {
  std::mutex mutex;
  std::condition_variable wake, finished;
  const std::function<int()>* job = nullptr;
  int status = 1;
  bool started = false;
};

void* serve(void* arg) {
  auto* w = static_cast<worker*>(arg);
  std::unique_lock lock(w->mutex);
  for (;;) {
    w->wake.wait(lock, [w] { return w->job != nullptr; });
    try {
      w->status = (*w->job)();
    } catch (...) {
      w->status = 1;
    }
    w->job = nullptr;
    w->finished.notify_all();
  }
  return nullptr;
}

bool start(worker& w) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, STACK_BYTES);
  pthread_t thread;
  bool ok = pthread_create(&thread, &attr, serve, &w) == 0;
  pthread_attr_destroy(&attr);
  if (ok) pthread_detach(thread);
  return ok;
}

}  // namespace

int run_with_big_stack(const std::function<int()>& work) {
  static std::mutex one_run_at_a_time;
  static worker* w = new worker;  // never destroyed: its thread waits on it until exit
  std::lock_guard serial(one_run_at_a_time);
  std::unique_lock lock(w->mutex);
  if (!w->started) {
    if (!start(*w)) {
      lock.unlock();
      return work();  // no thread to be had: run here
    }
    w->started = true;
  }
  w->job = &work;
  w->wake.notify_one();
  w->finished.wait(lock, [] { return w->job == nullptr; });
  return w->status;
}

}  // namespace morvel
