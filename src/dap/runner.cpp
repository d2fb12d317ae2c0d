// Design: the observer sees every event; it counts them (the step number),
// keeps each frame's cursor (the view has none), counts breakpoint hits
// and decides whether to stop. A stop copies what the client may ask for
// and waits for a command. A step backwards is two more runs from the
// start: a scan that finds the step to go back to, and a seek that stops
// there. Both count hits and re-apply the variable changes made so far, at
// the steps they were made, so that step N looks the same however it was
// reached; the program's output is counted but not sent on the way.
#include "runner.h"

#include "scopes.h"
#include "steps.h"

namespace dap {
namespace {

// Output is gathered and sent in lumps: flush_output runs once 8192 bytes wait or more than 50 ms
// have passed since the last flush, so a program that prints byte by byte does not cause an event
// per byte.
constexpr auto FLUSH_AFTER = std::chrono::milliseconds(50);
constexpr std::size_t FLUSH_SIZE = 8192;
constexpr std::size_t NONE = static_cast<std::size_t>(-1);

}  // namespace

runner::runner(run_setup setup, text_map map, run_events& events)
    : setup_(std::move(setup)), map_(std::move(map)), events_(events) {}

// Ends the run wherever it is. A parked run wakes on the quit command; a running one sees quit_ at
// its next event. If it is just about to park, the command is already set, so the wait in park
// returns at once.
runner::~runner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    interrupt_ = MORVEL_EXIT_STOPPED;  // also ends a loop that holds no statement
    command_.kind = command_kind::quit;
  }
  // The lock is released before the join because the run's thread needs mutex_ to leave park or
  // thread_main. A runner that was never started has no thread to join.
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// The breakpoints and the first motion are set before the thread exists, so the first event
// already sees them. With no stop on entry the motion is run, and motion_done never ends that.
void runner::start(bool stop_on_errors, breakpoint_table table) {
  stop_on_errors_ = stop_on_errors && !setup_.no_debug;
  set_breakpoints(std::move(table));
  motion_ = setup_.stop_on_entry && !setup_.no_debug ? motion::step_in : motion::run;
  motion_reason_ = "entry";
  thread_ = std::thread(&runner::thread_main, this);
}

// ---- The session's side ----

bool runner::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

bool runner::ended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

stop_info runner::stop() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

// Accepted only while parked with no command pending. stopped_ is cleared here rather than on the
// run's thread, so a second command sent before that thread wakes is refused.
bool runner::resume(motion how, bool by_line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_ || command_.kind != command_kind::none) return false;
  command_ = {command_kind::resume, how, backwards::step, by_line, {}};
  stopped_ = false;
  wake_.notify_all();
  return true;
}

bool runner::go_back(backwards how, bool by_line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_ || command_.kind != command_kind::none) return false;
  command_ = {command_kind::back, motion::run, how, by_line, {}};
  stopped_ = false;
  wake_.notify_all();
  return true;
}

void runner::pause() { pause_ = true; }

// Hands the change to the run's thread, which holds the view, and blocks until park has answered.
// The run stays stopped throughout. False means not stopped, a command already pending, a change
// the library refused, or a runner being ended.
bool runner::set_value(bool global, int frame, int index, int value) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!stopped_ || command_.kind != command_kind::none) return false;
  command_.kind = command_kind::edit;
  // The step is 0 only until record_edit fills in the current one.
  command_.change = {0, global, frame, index, value};
  edit_done_ = false;
  wake_.notify_all();
  wake_.wait(lock, [this] { return edit_done_ || quit_; });
  return edit_done_ && edit_ok_;
}

void runner::set_breakpoints(breakpoint_table table) {
  std::lock_guard<std::mutex> lock(mutex_);
  shared_table_ = std::move(table);
  ++table_version_;
}

// ---- The run's thread ----

void runner::thread_main() {
  // One turn of the loop is one run from the start. An ordinary session takes one turn; each step
  // backwards adds two, a scan and then a seek.
  for (;;) {
    reset_run();
    morvel_io io{read_byte, write, this};
    morvel_options options;
    morvel_options_init(&options);
    options.max_statements = setup_.max_statements;
    options.observer = observe;
    options.observer_ctx = this;
    options.interrupt = &interrupt_;
    int status = morvel_run_with(setup_.text.data(), setup_.text.size(), &io, &options);
    // An abandoned run keeps back what is left in out_; park has already flushed before a step
    // backwards.
    if (!abandoning_) flush_output();
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked before the end is reported, so a run ended by the destructor sends no ended event.
    if (quit_) return;
    if (pass_.kind == pass_kind::scan) {
      // Steps count from 1, so candidate 0 means the scan found nothing, and the seek then goes to
      // the first statement. Going back to a breakpoint with none before the target thus stops
      // there with the reason "entry".
      bool found = candidate_ != 0;
      pass next;
      next.kind = pass_kind::seek;
      next.target = found ? candidate_ : first_statement_;
      next.reason = pass_.back == backwards::step ? "step" : found ? "breakpoint" : "entry";
      pass_ = next;
      continue;
    }
    // Set by park for a step backwards. pass_ is forward by then, even if a seek led to that stop,
    // so the scan branch above is not taken by mistake.
    if (replay_) {
      replay_ = false;
      pass_ = next_pass_;
      continue;
    }
    stopped_ = false;
    ended_ = true;
    // Called with mutex_ held, as stopped is in park: a handler must not call back into methods
    // that lock it, such as stop or resume.
    events_.ended(status);
    return;
  }
}

// Clears what one run counts, so that a replay numbers its steps and hits as the first run did.
// edits_, the breakpoints, pass_ and generation_ are left alone because they must outlive a run.
void runner::reset_run() {
  step_ = candidate_ = first_statement_ = output_bytes_ = 0;
  input_at_ = edit_at_ = 0;
  cursor_.clear();
  last_statement_.clear();
  function_depth_ = 0;
  function_ids_.clear();
  hits_.clear();
  abandoning_ = false;
  out_.clear();
  flushed_ = std::chrono::steady_clock::now();
}

int runner::read_byte(void* ctx) {
  auto* self = static_cast<runner*>(ctx);
  const std::string& input = self->setup_.input;
  // The cast keeps a byte 0xFF as 255, apart from the -1 that marks the end of the input.
  return self->input_at_ < input.size() ? static_cast<unsigned char>(input[self->input_at_++]) : -1;
}

int runner::write(void* ctx, const char* bytes, std::size_t count) {
  auto* self = static_cast<runner*>(ctx);
  if (self->abandoning_) return 0;
  self->output_bytes_ += static_cast<long long>(count);
  if (self->pass_.kind != pass_kind::forward) return 0;  // replayed: already seen
  self->out_.append(bytes, count);
  if (self->out_.size() >= FLUSH_SIZE || std::chrono::steady_clock::now() - self->flushed_ > FLUSH_AFTER)
    self->flush_output();
  return 0;
}

void runner::flush_output() {
  if (!out_.empty()) events_.output(out_);
  out_.clear();
  flushed_ = std::chrono::steady_clock::now();
}

int runner::observe(void* ctx, const morvel_event* event, const morvel_view* view) {
  return static_cast<runner*>(ctx)->on_event(*event, view);
}

// The order matters: track needs stop_able_, breakpoint_hit needs the line track found, and the
// edits come after the conditions, because the original change was made while parked, after the
// conditions of that step had been evaluated.
int runner::on_event(const morvel_event& e, const morvel_view* view) {
  if (quit_.load(std::memory_order_relaxed) || abandoning_) {
    abandoning_ = true;
    return 1;
  }
  ++step_;
  const std::string& text = map_.text();
  stop_able_ = morvel::is_step(e, text);
  track(e);
  // Comparing versions spares the mutex on every event. table_seen_ starts at -1, so the first
  // event copies the table.
  if (table_version_.load(std::memory_order_acquire) != table_seen_) refresh_breakpoints();
  hit_ids_.clear();
  hit_kind_ = setup_.no_debug ? hit::none : breakpoint_hit(e, view);
  if (edit_at_ < edits_.size()) apply_edits(view);
  if (stop_able_ && first_statement_ == 0) first_statement_ = step_;
  switch (pass_.kind) {
    case pass_kind::seek:
      if (step_ < pass_.target) return 0;
      // From here on the run is an ordinary one: output is sent again and resuming goes on from
      // this step.
      pass_.kind = pass_kind::forward;
      return park(e, view, pass_.reason, true);
    case pass_kind::scan: return scan(e);
    case pass_kind::forward: break;
  }
  return forward(e, view);
}

// Each frame's cursor, and whether a statement starts its line's turn: the
// frame's last statement stood on another line, or at or after this one (a
// loop came round).
void runner::track(const morvel_event& e) {
  std::size_t depth = e.depth > 0 ? static_cast<std::size_t>(e.depth) : 1;
  if (e.kind == MORVEL_EVENT_CALL) {
    // A call event carries the depth of the function called, so the caller sits one below: at
    // depth 3, cursor_[1] moves to the call and cursor_[2] becomes the new frame's.
    if (depth >= 2 && cursor_.size() >= depth - 1) cursor_[depth - 2] = e.offset;
    last_statement_.resize(depth, NONE);
    last_statement_[depth - 1] = NONE;
  }
  cursor_.resize(depth);
  cursor_[depth - 1] = e.offset;
  if (!stop_able_) return;
  line_ = map_.line_of(e.offset);
  last_statement_.resize(depth, NONE);
  std::size_t last = last_statement_[depth - 1];
  // With two statements on one line at offsets 100 and 107, the first enters the line and the
  // second does not. When a loop comes back to 100, the last offset 107 is not before it, so the
  // line is entered again.
  entered_line_ = last == NONE || last >= e.offset || map_.line_of(last) != line_;
  last_statement_[depth - 1] = e.offset;
}

void runner::apply_edits(const morvel_view* view) {
  morvel_view* writable = morvel_view_writable(view);
  for (; edit_at_ < edits_.size() && edits_[edit_at_].step <= step_; ++edit_at_) {
    const edit& c = edits_[edit_at_];
    if (c.step != step_) continue;
    if (c.global) morvel_view_set_global(writable, c.index, c.value);
    else morvel_view_set_local(writable, c.frame, c.index, c.value);
  }
}

void runner::refresh_breakpoints() {
  std::lock_guard<std::mutex> lock(mutex_);
  table_ = shared_table_;
  table_seen_ = table_version_.load();
  by_line_.clear();
  for (std::size_t i = 0; i < table_.lines.size(); ++i) by_line_[table_.lines[i].line].push_back(i);
}

// Counts the hits of this event; says which breakpoints stop here. A
// function breakpoint is counted at the call and stops at the function's
// first statement.
runner::hit runner::breakpoint_hit(const morvel_event& e, const morvel_view* view) {
  if (e.kind == MORVEL_EVENT_CALL && !table_.functions.empty()) {
    std::string name = folded_name(e.name ? e.name : "");
    for (const breakpoint& bp : table_.functions)
      if (bp.function == name && condition_holds(bp, view) && bp.hits.met(++hits_[bp.id])) {
        function_depth_ = e.depth;
        function_ids_.push_back(bp.id);
      }
    return hit::none;
  }
  // The function returned without reaching a statement, so its waiting breakpoint is dropped
  // rather than left for another call at the same depth.
  if (e.kind == MORVEL_EVENT_RETURN && e.depth == function_depth_) {
    function_depth_ = 0;
    function_ids_.clear();
  }
  if (!stop_able_) return hit::none;
  if (function_depth_ && e.depth == function_depth_) {
    function_depth_ = 0;
    hit_ids_.swap(function_ids_);
    function_ids_.clear();
    return hit::function;
  }
  if (!entered_line_ || by_line_.empty()) return hit::none;
  auto found = by_line_.find(line_);
  if (found == by_line_.end()) return hit::none;
  for (std::size_t i : found->second) {
    const breakpoint& bp = table_.lines[i];
    // Only a hit whose condition holds is counted; the count starts at 1 in each run.
    if (condition_holds(bp, view) && bp.hits.met(++hits_[bp.id])) hit_ids_.push_back(bp.id);
  }
  return hit_ids_.empty() ? hit::none : hit::line;
}

// A condition that cannot be evaluated stops the run, with the reason.
bool runner::condition_holds(const breakpoint& bp, const morvel_view* view) {
  if (!bp.condition) return true;
  std::string why;
  auto value = bp.condition->evaluate(view_scope(view, map_), &why);
  if (value) return *value != 0;
  // Replays evaluate the same conditions again, so the note is sent on a forward pass only.
  if (pass_.kind == pass_kind::forward) events_.note("breakpoint condition failed: " + why + "\n");
  return true;
}

bool runner::motion_done(const morvel_event& e) const {
  if (!stop_able_ || (motion_by_line_ && !entered_line_)) return false;
  switch (motion_) {
    case motion::step_in: return true;
    // Stopped at depth 2, next passes over statements at depth 3 and stops at 2 or 1; step_out
    // waits for 1.
    case motion::next: return e.depth <= motion_depth_;
    case motion::step_out: return e.depth < motion_depth_;
    case motion::run: return false;
  }
  return false;
}

int runner::forward(const morvel_event& e, const morvel_view* view) {
  // A pause waits for a statement event and takes precedence over a breakpoint as the reason.
  if (e.kind == MORVEL_EVENT_STATEMENT && pause_.load(std::memory_order_relaxed))
    return park(e, view, "pause");
  if (hit_kind_ != hit::none)
    return park(e, view, hit_kind_ == hit::function ? "function breakpoint" : "breakpoint");
  if (e.kind == MORVEL_EVENT_ERROR && stop_on_errors_) return park(e, view, "exception");
  if (motion_done(e)) return park(e, view, motion_reason_);
  // Sends output left waiting while the program computes without printing. The clock is read at
  // most once in 1024 events.
  if ((step_ & 1023) == 0 && !out_.empty() && std::chrono::steady_clock::now() - flushed_ > FLUSH_AFTER)
    flush_output();
  return 0;
}

// The last step before the target where going backwards would stop.
int runner::scan(const morvel_event& e) {
  if (step_ >= pass_.target) {
    abandoning_ = true;
    return 1;
  }
  if (!stop_able_) return 0;
  // Leaving step 50 at depth 2, with step 47 at depth 2 and 48 and 49 inside a call at depth 3,
  // the candidate ends as 47: calls are stepped over backwards too.
  if (pass_.back == backwards::step) {
    if (e.depth <= pass_.depth && (!pass_.by_line || entered_line_)) candidate_ = step_;
  } else if (hit_kind_ != hit::none) {
    candidate_ = step_;
  }
  return 0;
}

stop_info runner::snapshot(const morvel_event& e, const morvel_view* view) const {
  stop_info s;
  s.step = step_;
  s.output_bytes = output_bytes_;
  morvel_var v;
  int frames = morvel_view_frame_count(view);
  for (int f = 0; f < frames; ++f) {
    frame_info info;
    const char* name = morvel_view_frame_name(view, f);
    info.name = name ? name : "?";
    // Frame f stands at depth f + 1, which is cursor_[f]; a frame with no entry takes the event's
    // offset.
    info.offset =
        static_cast<std::size_t>(f) < cursor_.size() ? cursor_[static_cast<std::size_t>(f)] : e.offset;
    int locals = morvel_view_local_count(view, f);
    for (int i = 0; i < locals; ++i)
      if (morvel_view_local(view, f, i, &v)) info.locals.push_back({v.name, v.value, v.is_char != 0});
    s.frames.push_back(std::move(info));
  }
  int globals = morvel_view_global_count(view);
  for (int i = 0; i < globals; ++i)
    if (morvel_view_global(view, i, &v)) s.globals.push_back({v.name, v.value, v.is_char != 0});
  return s;
}

// Blocks the run inside the observer until a command ends the stop. The result goes back to the
// library: 0 carries on, 1 gives up this run.
int runner::park(const morvel_event& e, const morvel_view* view, std::string reason, bool replayed) {
  flush_output();
  pause_ = false;
  std::unique_lock<std::mutex> lock(mutex_);
  stop_ = snapshot(e, view);
  stop_.reason = std::move(reason);
  stop_.hit_ids = hit_ids_;
  stop_.replayed = replayed;
  stop_.generation = ++generation_;
  if (e.kind == MORVEL_EVENT_ERROR && e.message) stop_.error = e.message;
  stopped_ = true;
  events_.stopped(stop_);
  for (;;) {
    wake_.wait(lock, [this] { return command_.kind != command_kind::none; });
    command c = command_;
    // Emptied at once, so that the next command is accepted and the next stop does not act on this
    // one.
    command_ = {};
    switch (c.kind) {
      case command_kind::edit:
        edit_ok_ = record_edit(c.change, e, view);
        edit_done_ = true;
        wake_.notify_all();
        continue;
      case command_kind::resume:
        motion_ = c.how;
        motion_by_line_ = c.by_line;
        motion_depth_ = e.depth;
        motion_reason_ = "step";
        return 0;
      case command_kind::back:
        replay_ = true;
        // The step being left is the target, and the scan looks only at steps before it.
        next_pass_ = pass{pass_kind::scan, step_, "", c.back, c.by_line, e.depth};
        abandoning_ = true;
        return 1;
      case command_kind::quit:
      case command_kind::none: abandoning_ = true; return 1;
    }
  }
}

// A change made at this step replaces the future the earlier changes
// after it belonged to.
bool runner::record_edit(edit change, const morvel_event& e, const morvel_view* view) {
  morvel_view* writable = morvel_view_writable(view);
  bool ok = change.global ? morvel_view_set_global(writable, change.index, change.value)
                          : morvel_view_set_local(writable, change.frame, change.index, change.value);
  if (!ok) return false;
  change.step = step_;
  while (!edits_.empty() && edits_.back().step > step_) edits_.pop_back();
  // Keeps edits_ in step order, which apply_edits relies on. With changes at steps 10 and 40, a
  // change made after going back to 20 leaves 10 and 20.
  edits_.push_back(change);
  // The change is already in the running program, so this run must not apply it again.
  edit_at_ = edits_.size();
  stop_info fresh = snapshot(e, view);
  // Only the values are refreshed; the reason, hit breakpoints and generation still describe the
  // same stop.
  stop_.frames = std::move(fresh.frames);
  stop_.globals = std::move(fresh.globals);
  return true;
}

}  // namespace dap
