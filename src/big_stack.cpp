#include "big_stack.h"

#ifndef __EMSCRIPTEN__
#include <pthread.h>
#endif

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace morvel {

#ifdef __EMSCRIPTEN__

// The engine's own stack is not addressable: the depth limit alone guards it.
int run_on_this_stack(const stack_work& work) { return work(0); }
int run_with_big_stack(const stack_work& work) { return work(0); }

#else

namespace {

// Address space only: pages are committed as the recursion reaches them.
// The deepest nesting the guard allows takes about 25 MB in a sanitizer
// build; where that much cannot be reserved, a smaller stack still runs
// most programs, and the guard stops the rest.
constexpr std::size_t STACK_SIZES[] = {std::size_t{128} << 20, std::size_t{32} << 20, std::size_t{8} << 20,
                                       std::size_t{2} << 20};

// Room kept below the deepest level for the error report and the observer.
std::size_t reserve_for(std::size_t stack_size) {
  constexpr std::size_t RESERVE = std::size_t{256} << 10;
  return stack_size / 4 < RESERVE ? stack_size / 4 : RESERVE;
}

// The lowest address the calling thread may recurse down to; 0 when the
// stack cannot be measured.
std::uintptr_t floor_of_this_stack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  int got = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (got != 0 || !low) return 0;
  return reinterpret_cast<std::uintptr_t>(low) + reserve_for(size);
}

// One thread with a big stack, started by a calling thread's first run and
// kept until that thread ends, so that a run costs no thread creation and
// runs from several threads proceed at once.
class stack_worker {
 public:
  ~stack_worker() {
    if (!started_) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    pthread_join(thread_, nullptr);
  }

  // False when no thread could be started.
  bool run(const stack_work& work, int& status) {
    std::unique_lock lock(mutex_);
    if (!started_ && !(started_ = start())) return false;
    job_ = &work;
    wake_.notify_one();
    finished_.wait(lock, [this] { return job_ == nullptr; });
    status = status_;
    return true;
  }

 private:
  bool start() {
    for (std::size_t size : STACK_SIZES) {
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      pthread_attr_setstacksize(&attr, size);
      bool ok = pthread_create(&thread_, &attr, serve, this) == 0;
      pthread_attr_destroy(&attr);
      if (ok) return true;
    }
    return false;
  }

  static void* serve(void* self) {
    static_cast<stack_worker*>(self)->serve_jobs();
    return nullptr;
  }

  void serve_jobs() {
    std::uintptr_t floor = floor_of_this_stack();
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return job_ != nullptr || stopping_; });
      if (stopping_) return;
      try {
        status_ = (*job_)(floor);
      } catch (...) {
        status_ = 1;
      }
      job_ = nullptr;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const stack_work* job_ = nullptr;
  int status_ = 1;
  bool started_ = false, stopping_ = false;
  pthread_t thread_{};
};

}  // namespace

int run_on_this_stack(const stack_work& work) { return work(floor_of_this_stack()); }

int run_with_big_stack(const stack_work& work) {
  thread_local stack_worker worker;
  int status = 1;
  if (worker.run(work, status)) return status;
  return run_on_this_stack(work);
}

#endif

}  // namespace morvel
