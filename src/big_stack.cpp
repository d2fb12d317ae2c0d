// The big stack of big_stack.h: one mapping per calling thread, made on
// the first run and kept, which the run switches to and back from; the
// rule is that the work never learns which stack it got beyond its floor.
#include "big_stack.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/stack.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>
#endif

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

#include "sanitizers.h"

namespace morvel {

#ifdef __EMSCRIPTEN__

// Two stacks: the engine's own, which holds the functions' frames and is
// not addressable (the depth limit alone guards it), and the one in linear
// memory, which holds what has its address taken and which nothing guards
// when it runs out: what lies below it is overwritten. Its end, with room
// for the error report and the observer, is the floor.
int run_on_this_stack(const stack_work& work) {
  constexpr std::uintptr_t RESERVE = std::uintptr_t{64} << 10;
  return work(emscripten_stack_get_end() + RESERVE);
}
int run_with_big_stack(const stack_work& work) { return run_on_this_stack(work); }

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

// The address space the process may still map under its limit (RLIMIT_AS),
// from the size it maps now; SIZE_MAX when there is no limit.
std::size_t address_space_left() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;  // unknown: assume nothing is left
  char text[64] = {};
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  std::size_t mapped = std::strtoull(text, nullptr, 10) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return mapped < limit.rlim_cur ? static_cast<std::size_t>(limit.rlim_cur - mapped) : 0;
}

// The lowest address the calling thread may recurse down to; 0 when the
// stack cannot be measured. The main thread's stack is mapped as it grows,
// and its size (RLIMIT_STACK) promises nothing under an address-space
// limit: there it may grow by half of what is left, the other half kept
// for the run's allocations.
std::uintptr_t floor_of_this_stack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  int got = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (got != 0 || !low) return 0;
  std::uintptr_t floor = reinterpret_cast<std::uintptr_t>(low) + reserve_for(size);
  if (gettid() != getpid()) return floor;  // a thread's stack is mapped whole
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::size_t room = address_space_left() / 2;
  if (here <= floor || room >= here - floor) return floor;
  return here - room + reserve_for(room);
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
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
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
        thrown_ = std::current_exception();
      }
      job_ = nullptr;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const stack_work* job_ = nullptr;
  int status_ = 1;
  std::exception_ptr thrown_;  // by the work: thrown again on the caller's thread
  bool started_ = false, stopping_ = false;
  pthread_t thread_{};
};

// A big stack that the calling thread itself switches to for a run and
// back from: no thread to start and to hand the run to, which was most of
// a short run's start-up. Kept per calling thread; a run started from
// within a run (a host function's) gets a stack of its own.
class switched_stack {
 public:
  switched_stack() = default;
  switched_stack(const switched_stack&) = delete;
  switched_stack& operator=(const switched_stack&) = delete;
  ~switched_stack() {
    if (base_) munmap(base_, size_);
  }

  bool busy() const { return busy_; }

  // False when no stack could be had.
  bool run(const stack_work& work, int& status) {
    if (!base_ && !allocate()) return false;
    if (getcontext(&context_) != 0) return false;
    context_.uc_stack.ss_sp = base_;
    context_.uc_stack.ss_size = size_;
    context_.uc_link = &caller_;
    makecontext(&context_, &enter, 0);
    job_ = &work;
    switched_stack* outer = entering_;
    entering_ = this;
    busy_ = true;
    bool ok = swapcontext(&caller_, &context_) == 0;
    busy_ = false;
    entering_ = outer;
    status = status_;
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    return ok;
  }

 private:
  static constexpr std::size_t GUARD = 4096;

  bool allocate() {
    for (std::size_t size : STACK_SIZES) {
      void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
      if (p == MAP_FAILED) continue;
      mprotect(p, GUARD, PROT_NONE);  // an overflow past the guard's reserve faults
      base_ = p;
      size_ = size;
      return true;
    }
    return false;
  }

  // The first function on the stack; returning resumes the caller.
  static void enter() {
    switched_stack* self = entering_;
    std::uintptr_t low = reinterpret_cast<std::uintptr_t>(self->base_) + GUARD;
    try {
      self->status_ = (*self->job_)(low + reserve_for(self->size_ - GUARD));
    } catch (...) {  // cannot unwind past this stack's first frame
      self->thrown_ = std::current_exception();
    }
  }

  static thread_local switched_stack* entering_;
  void* base_ = nullptr;
  std::size_t size_ = 0;
  ucontext_t context_{};
  ucontext_t caller_{};  // not on the caller's stack, which may be small
  const stack_work* job_ = nullptr;
  int status_ = 1;
  std::exception_ptr thrown_;
  bool busy_ = false;
};

thread_local switched_stack* switched_stack::entering_ = nullptr;

// The calling thread's stack, made at its first run and freed when the
// thread ends. Kept under a thread key, not as a thread_local object: that
// one's destructor is registered at the first run, through a lookup the
// dynamic loader makes then, on a stack that may be too small for it.
// Unused where a sanitizer keeps programs on the thread's own stack.
[[maybe_unused]] switched_stack& this_threads_stack() {
  static pthread_key_t key;
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once,
               [] { pthread_key_create(&key, [](void* p) { delete static_cast<switched_stack*>(p); }); });
  auto* stack = static_cast<switched_stack*>(pthread_getspecific(key));
  if (!stack) {
    stack = new switched_stack;
    pthread_setspecific(key, stack);
  }
  return *stack;
}

// The sanitizers follow a thread's stack, not a switched one.
#ifdef MORVEL_SANITIZED_STACK
constexpr bool SWITCH_STACKS = false;
#else
constexpr bool SWITCH_STACKS = true;
#endif

}  // namespace

int run_on_this_stack(const stack_work& work) { return work(floor_of_this_stack()); }

int run_with_big_stack(const stack_work& work) {
  int status = 1;
  if constexpr (SWITCH_STACKS) {
    switched_stack& stack = this_threads_stack();
    if (!stack.busy()) {
      if (stack.run(work, status)) return status;
    } else {
      switched_stack nested;
      if (nested.run(work, status)) return status;
    }
  }
  thread_local stack_worker worker;
  if (worker.run(work, status)) return status;
  return run_on_this_stack(work);
}

#endif

}  // namespace morvel
