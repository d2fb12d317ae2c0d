// Levels count calls below main: an event's depth is 1 in main. A call line
// stands at the caller's level, the callee's statements and its return line
// one level deeper. main's own call and return are not shown.
#include "tracer.h"

#include <algorithm>

#include "steps.h"

namespace trace {
namespace {

constexpr std::size_t TEXT_LIMIT = 60;

int level_of(int depth) { return depth > 1 ? depth - 1 : 0; }

std::string plural(long long count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string call_text(const morvel_event& event) {
  std::string text = "call ";
  text += event.name ? event.name : "?";
  text += '(';
  for (int i = 0; i < event.arg_count; ++i) {
    if (i) text += ", ";
    text += std::to_string(event.args[i]);
  }
  return text + ')';
}

}  // namespace

tracer::tracer(const source& program, const trace_options& options, cli::fd_writer& out,
               cli::fd_writer* program_output)
    : program_(program), options_(options), out_(out), program_output_(program_output) {}

int tracer::observe(void* ctx, const morvel_event* event, const morvel_view* view) {
  return static_cast<tracer*>(ctx)->on_event(*event, view);
}

int tracer::on_event(const morvel_event& event, const morvel_view* view) {
  deepest_ = std::max(deepest_, level_of(event.depth));
  switch (event.kind) {
    case MORVEL_EVENT_STATEMENT: return on_statement(event, view);
    case MORVEL_EVENT_CALL: on_call(event, view); break;
    case MORVEL_EVENT_RETURN: on_return(event, view); break;
    case MORVEL_EVENT_ERROR: on_error(event, view); break;
  }
  return out_.failed() ? 1 : 0;  // a trace that cannot be written stops the run
}

// A block's `{` is no step (steps.h): the trace shows the statement that
// opened it, and --steps counts the statements shown.
int tracer::on_statement(const morvel_event& event, const morvel_view* view) {
  if (*cli::interrupt_flag()) return stop(view, event.depth);  // the library may wait for the next loop pass
  const std::string& text = program_.run_text();
  if (!morvel::is_step(event, text)) return 0;
  place p = program_.locate(event.offset);
  where here{p.line, level_of(event.depth)};
  if (options_.steps && statements_ == options_.steps) {
    stopped_by_steps_ = true;
    last_ = here;
    return stop(view, event.depth);
  }
  ++statements_;
  report_changes(view, event.depth);
  if (last_by_depth_.size() <= static_cast<std::size_t>(event.depth)) last_by_depth_.resize(event.depth + 1);
  last_by_depth_[event.depth] = here;
  last_ = here;
  if (!options_.calls) write_line(p.line, here.level, statement_text(p));
  return out_.failed() ? 1 : 0;
}

// No later event would tell what the last statement run changed.
int tracer::stop(const morvel_view* view, int depth) {
  report_changes(view, depth);
  return 1;
}

// The caller's statement may have changed variables before the call.
void tracer::on_call(const morvel_event& event, const morvel_view* view) {
  if (event.depth > 1) report_changes(view, event.depth - 1);
  if (options_.vars) vars_.enter(view, event.depth - 1);
  if (event.depth <= 1) return;
  ++calls_;
  write_line(program_.locate(event.offset).line, event.depth - 2, call_text(event));
}

void tracer::on_return(const morvel_event& event, const morvel_view* view) {
  report_changes(view, event.depth);
  vars_.leave(event.depth - 1);
  if (event.depth <= 1) return;
  std::string text = event.name ? event.name : "?";
  write_line(program_.locate(event.offset).line, level_of(event.depth),
             text + " returned " + std::to_string(event.value));
}

void tracer::on_error(const morvel_event& event, const morvel_view* view) {
  report_changes(view, event.depth);
  error_.happened = true;
  error_.offset = event.offset;
  error_.message = event.message ? event.message : "error";
  write_line(program_.locate(event.offset).line, level_of(event.depth), "error: " + error_.message);
}

// Changes are told at the next event and belong to the last statement that
// ran at that depth: `x = f(1);` shows x after f's lines.
void tracer::report_changes(const morvel_view* view, int depth) {
  if (!options_.vars || depth < 1) return;
  std::string changed = vars_.changes(view, depth - 1);
  if (changed.empty() || last_by_depth_.size() <= static_cast<std::size_t>(depth)) return;
  const where& by = last_by_depth_[depth];
  write_line(by.line, by.level, "-> " + changed);
}

// Where both share a file, the program's output so far goes first, and a
// trace line starts a line of its own.
void tracer::catch_up_with_program_output() {
  if (!program_output_) return;
  program_output_->flush();
  if (!program_output_->at_line_start()) {
    out_.write("\n", 1);
    program_output_->assume_line_start();
  }
}

void tracer::write_line(int line, int level, const std::string& text) {
  catch_up_with_program_output();
  line_.assign(std::to_string(line));
  line_ += ": ";
  line_.append(2 * static_cast<std::size_t>(level), ' ');
  line_ += text;
  line_ += '\n';
  out_.write(line_);
}

// From the cursor to the end of its line, without the blanks around it.
std::string tracer::statement_text(const place& p) const {
  return printable(program_.text_from(p), ' ', TEXT_LIMIT);
}

void tracer::write_summary(int status) {
  catch_up_with_program_output();
  line_.assign("summary: " + plural(statements_, "statement") + ", " + plural(calls_, "call") +
               ", deepest call level " + std::to_string(deepest_) + ", exit status " +
               std::to_string(status) + "\n");
  out_.write(line_);
}

}  // namespace trace
