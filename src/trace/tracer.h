// The observer of a traced run: turns the run's events into trace lines as
// they come (nothing is collected, so an endless run traces in bounded
// memory) and keeps what the summary and the diagnostics need.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli_io.h"
#include "morvel.h"
#include "options.h"
#include "source.h"
#include "vars.h"

namespace trace {

struct where {
  int line = 0;   // the editor's line
  int level = 0;  // call level, main's being 0
};

struct error_seen {
  bool happened = false;
  std::size_t offset = 0;  // the cursor, in the run's text
  std::string message;
};

class tracer {
 public:
  // The program's output, when given, is written out before each trace
  // line, so that both appear in order where they share a file.
  tracer(const source& program, const trace_options& options, cli::fd_writer& out,
         cli::fd_writer* program_output);

  static int observe(void* ctx, const morvel_event* event, const morvel_view* view);

  void write_summary(int status);
  bool stopped_by_steps() const { return stopped_by_steps_; }
  bool trace_failed() const { return out_.failed(); }
  where last_statement() const { return last_; }
  const error_seen& error() const { return error_; }

 private:
  int on_event(const morvel_event& event, const morvel_view* view);
  int on_statement(const morvel_event& event, const morvel_view* view);
  int stop(const morvel_view* view, int depth);
  void on_call(const morvel_event& event, const morvel_view* view);
  void on_return(const morvel_event& event, const morvel_view* view);
  void on_error(const morvel_event& event, const morvel_view* view);
  void report_changes(const morvel_view* view, int depth);
  void catch_up_with_program_output();
  void write_line(int line, int level, const std::string& text);
  std::string statement_text(const place& p) const;

  const source& program_;
  const trace_options& options_;
  cli::fd_writer& out_;
  cli::fd_writer* program_output_;
  var_watch vars_;
  std::vector<where> last_by_depth_;  // each active call's last statement
  where last_;
  error_seen error_;
  long long statements_ = 0;
  long long calls_ = 0;
  int deepest_ = 0;
  bool stopped_by_steps_ = false;
  std::string line_;  // reused for every line
};

}  // namespace trace
