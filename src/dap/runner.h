// One debugged run on a thread of its own, paused in the observer while
// the client looks at it. Going backwards runs the program again from the
// start with the same text, input and variable changes (a run is
// deterministic), its output held back, up to the step wanted.
#pragma once

#include <morvel.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "breakpoints.h"
#include "text_map.h"

namespace dap {

struct variable {
  std::string name;
  int value;
  bool is_char;
};

struct frame_info {
  std::string name;
  std::size_t offset;  // the frame's cursor in the run's text
  std::vector<variable> locals;
};

struct stop_info {
  long long step = 0;        // events of the run up to this one
  int generation = 0;        // counts the stops of the session
  std::string reason;        // "entry", "step", "breakpoint", "function breakpoint", "pause", "exception"
  std::string error;         // exception: the interpreter's message
  std::vector<int> hit_ids;  // breakpoints that caused the stop
  std::vector<frame_info> frames;  // frame 0 is main's
  std::vector<variable> globals;
  long long output_bytes = 0;  // what the program had written by then
  bool replayed = false;       // reached by running again from the start
};

struct run_setup {
  std::string text;   // as handed to the library
  std::string input;  // the bytes the program reads
  long long max_statements = 0;
  bool stop_on_entry = false;
  bool no_debug = false;  // breakpoints and error stops are ignored
};

// What the run tells the session, called on the run's thread.
class run_events {
 public:
  virtual ~run_events() = default;
  virtual void output(std::string_view bytes) = 0;
  virtual void stopped(const stop_info& stop) = 0;
  virtual void note(const std::string& text) = 0;
  virtual void ended(int status) = 0;
};

enum class motion { run, step_in, next, step_out };
enum class backwards { step, to_breakpoint };

class runner {
 public:
  runner(run_setup setup, text_map map, run_events& events);
  ~runner();  // ends the run, without telling the client
  runner(const runner&) = delete;
  runner& operator=(const runner&) = delete;

  void start(bool stop_on_errors, breakpoint_table table);
  bool stopped() const;
  bool ended() const;
  stop_info stop() const;  // the last stop
  bool resume(motion how, bool by_line);
  bool go_back(backwards how, bool by_line);
  void pause();
  // While stopped: a new value for a variable of the stop's frames or a global.
  bool set_value(bool global, int frame, int index, int value);
  void set_breakpoints(breakpoint_table table);
  void set_stop_on_errors(bool on) { stop_on_errors_ = on; }

 private:
  struct edit {
    long long step;
    bool global;
    int frame, index, value;
  };
  enum class pass_kind { forward, seek, scan };
  struct pass {
    pass_kind kind = pass_kind::forward;
    long long target = 0;  // seek: the step to stop at; scan: the step being left
    std::string reason;    // forward: of the first step stop; seek: of the stop
    backwards back = backwards::step;
    bool by_line = false;
    int depth = 0;  // scan for a step back: the depth at the target
  };
  enum class command_kind { none, resume, back, edit, quit };
  struct command {
    command_kind kind = command_kind::none;
    motion how = motion::run;
    backwards back = backwards::step;
    bool by_line = false;
    edit change{};
  };

  static int observe(void* ctx, const morvel_event* event, const morvel_view* view);
  static int read_byte(void* ctx);
  static int write(void* ctx, const char* bytes, std::size_t count);

  void thread_main();
  void reset_run();
  enum class hit { none, line, function };
  int on_event(const morvel_event& e, const morvel_view* view);
  void track(const morvel_event& e);
  void apply_edits(const morvel_view* view);
  hit breakpoint_hit(const morvel_event& e, const morvel_view* view);
  bool condition_holds(const breakpoint& bp, const morvel_view* view);
  bool motion_done(const morvel_event& e) const;
  int forward(const morvel_event& e, const morvel_view* view);
  int scan(const morvel_event& e);
  int park(const morvel_event& e, const morvel_view* view, std::string reason, bool replayed = false);
  bool record_edit(edit change, const morvel_event& e, const morvel_view* view);
  stop_info snapshot(const morvel_event& e, const morvel_view* view) const;
  void refresh_breakpoints();
  void flush_output();

  // Fixed for the session.
  run_setup setup_;
  text_map map_;
  run_events& events_;
  std::thread thread_;

  // Shared with the session's thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false, ended_ = false, edit_done_ = false, edit_ok_ = false;
  stop_info stop_;
  command command_;
  breakpoint_table shared_table_;
  std::atomic<int> table_version_{0};
  std::atomic<bool> stop_on_errors_{true}, pause_{false}, quit_{false};
  volatile sig_atomic_t interrupt_ = 0;
  int generation_ = 0;

  // The run's thread only.
  pass pass_, next_pass_;
  bool replay_ = false, abandoning_ = false;
  bool stop_able_ = false;  // a statement that is not a block's `{`
  hit hit_kind_ = hit::none;
  std::vector<int> hit_ids_;
  long long step_ = 0, candidate_ = 0, first_statement_ = 0, output_bytes_ = 0;
  std::size_t input_at_ = 0, edit_at_ = 0;
  std::vector<edit> edits_;
  std::vector<std::size_t> cursor_;          // per depth: the frame's cursor
  std::vector<std::size_t> last_statement_;  // per depth, for line entries
  bool entered_line_ = false;                // the statement starts its line's run
  int line_ = 0;                             // the statement's editor line
  int function_depth_ = 0;                   // a function breakpoint waits for this depth's first statement
  std::vector<int> function_ids_;
  breakpoint_table table_;
  int table_seen_ = -1;
  std::unordered_map<int, std::vector<std::size_t>> by_line_;  // line: indexes into table_.lines
  std::unordered_map<int, long long> hits_;
  motion motion_ = motion::run;
  bool motion_by_line_ = false;
  int motion_depth_ = 0;
  std::string motion_reason_ = "step";
  std::string out_;
  std::chrono::steady_clock::time_point flushed_;
};

}  // namespace dap
