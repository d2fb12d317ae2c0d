// libFuzzer target: runs one program text through the public API. The
// bytes after the first pair of zero bytes (which end the text anyway) are
// standard input. Inputs with an odd first byte also run with an observer
// that reads the whole view at every event and with host functions, one of
// which fails when its first argument is 13. Inputs whose first byte has
// its third bit set and its first clear run with neither a statement bound
// nor an observer, the only runs in which the statement loop and the
// evaluator take their fast paths; a timer ends them instead, raising the
// interrupt flag after GUARD. The learner's check reads the whole input
// (with bare LF read as CR LF when the first byte's second bit is set), and
// every finding it reports must lie within it.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "morvel.h"

namespace {

// Short, so that endless inputs cost little of the fuzzer's time; any
// program reaches its fast paths well within it.
constexpr auto GUARD = std::chrono::milliseconds(10);

// Raises the interrupt flag of the run in progress once it has run for
// GUARD. One thread for every run, made once and never destroyed (the
// fuzzer ends the process with it waiting).
class guard_timer {
 public:
  static guard_timer& get() {
    static auto* timer = new guard_timer;
    return *timer;
  }
  void start(volatile sig_atomic_t* flag) {
    std::lock_guard lock(mutex_);
    flag_ = flag;
    deadline_ = std::chrono::steady_clock::now() + GUARD;
    ++run_;
    wake_.notify_one();
  }
  // No flag is raised once this returns.
  void stop() {
    std::lock_guard lock(mutex_);
    flag_ = nullptr;
  }

 private:
  guard_timer() {
    std::thread([this] { watch(); }).detach();
  }
  void watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!flag_) {
        wake_.wait(lock);
        continue;
      }
      unsigned run = run_;
      if (wake_.wait_until(lock, deadline_, [&] { return !flag_ || run_ != run; })) continue;
      *flag_ = 1;
      flag_ = nullptr;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  volatile sig_atomic_t* flag_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  unsigned run_ = 0;
};

struct streams {
  std::string_view input;
  std::size_t room = 1 << 16;  // then every write fails, which drives that path too
};

int read_input(void* ctx) {
  auto* s = static_cast<streams*>(ctx);
  if (s->input.empty()) return -1;
  auto byte = static_cast<unsigned char>(s->input.front());
  s->input.remove_prefix(1);
  return byte;
}

int write_capped(void* ctx, const char*, std::size_t count) {
  auto* s = static_cast<streams*>(ctx);
  if (count > s->room) return 1;
  s->room -= count;
  return 0;
}

// Touches everything the view offers, so that the sanitizers check it.
int observe(void*, const morvel_event* event, const morvel_view* view) {
  // Added as unsigned: a value may be any int, and the sum wraps.
  unsigned sum = static_cast<unsigned>(event->line) + static_cast<unsigned>(event->depth) +
                 static_cast<unsigned>(event->value);
  if (event->name) sum += static_cast<unsigned char>(event->name[0]);
  for (int i = 0; i < event->arg_count; ++i) sum += static_cast<unsigned>(event->args[i]);
  std::size_t length = 0;
  const char* text = morvel_view_text(view, &length);
  if (event->offset <= length) sum += static_cast<unsigned char>(text[event->offset]);
  morvel_var var;
  for (int g = 0; morvel_view_global(view, g, &var); ++g)
    sum += static_cast<unsigned>(var.value) + var.name[0];
  for (int f = 0; f < morvel_view_frame_count(view); ++f) {
    sum += static_cast<unsigned char>(morvel_view_frame_name(view, f)[0]);
    for (int l = 0; morvel_view_local(view, f, l, &var); ++l)
      sum += static_cast<unsigned>(var.value) + var.name[0];
  }
  return sum == 0xdeadbeef;  // an observer that now and then asks to stop
}

int host_sum(void*, const int* args, int count, int* fail) {
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += static_cast<unsigned>(args[i]);
  if (count > 0 && args[0] == 13) *fail = 1;
  return static_cast<int>(sum);
}

// A finding's places lie within the text, in order, and it says something.
void check_finding(void* ctx, const morvel_finding* f) {
  std::size_t size = *static_cast<std::size_t*>(ctx);
  auto valid = [size](const morvel_position& p) { return p.line >= 1 && p.column >= 1 && p.offset <= size; };
  bool ok = f->id && *f->id && f->message && *f->message && valid(f->start) && valid(f->end) &&
            f->start.offset <= f->end.offset;
  if (f->replacement)
    ok = ok && valid(f->replace_start) && valid(f->replace_end) &&
         f->replace_start.offset <= f->replace_end.offset;
  if (!ok) __builtin_trap();
}

void check_text(const uint8_t* data, std::size_t size) {
  morvel_check_options options;
  morvel_check_options_init(&options);
  options.lf = size && (data[0] & 2);
  std::size_t length = size;
  int count = morvel_check(reinterpret_cast<const char*>(data), size, &options, check_finding, &length);
  if (count < 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view program = all, input;
  if (auto split = all.find(std::string_view("\0\0", 2)); split != std::string_view::npos) {
    program = all.substr(0, split);
    input = all.substr(split + 2);
  }
  streams s{input};
  morvel_io io{read_input, write_capped, &s};
  morvel_options options;
  morvel_options_init(&options);
  bool unbounded = size && (data[0] & 5) == 4;
  volatile sig_atomic_t stop = 0;
  if (unbounded) {
    options.interrupt = &stop;
  } else {
    // The bound ends an interpreted endless loop. Without the caches a
    // statement may pass over the whole text (a skipped block that never
    // closes), so there the bound is lower, to end within the fuzzer's
    // timeout.
#ifdef MORVEL_NO_CACHES
    options.max_statements = 1000;
#else
    options.max_statements = 20000;
#endif
  }
  static const morvel_host_function hosts[] = {{"sum", -1, host_sum, nullptr},
                                               {"pair", 2, host_sum, nullptr}};
  if (size && (data[0] & 1)) {
    options.observer = observe;
    options.host_functions = hosts;
    options.host_function_count = 2;
  }
  if (unbounded) guard_timer::get().start(&stop);
  morvel_run_with(program.data(), program.size(), &io, &options);
  if (unbounded) guard_timer::get().stop();
  check_text(data, size);
  return 0;
}
