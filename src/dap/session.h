// The requests of the protocol, answered on the thread that reads them.
#pragma once

#include <memory>
#include <string>

#include "channel.h"
#include "runner.h"
#include "text_map.h"

namespace dap {

bool same_file(const std::string& a, const std::string& b);

class session : public run_events {
 public:
  explicit session(channel& out) : out_(out) {}
  ~session() override;

  void handle(const json& request);
  // The client is gone or has disconnected: end the run.
  void close();
  bool done() const { return done_; }

  // run_events, on the run's thread.
  void output(std::string_view bytes) override;
  void stopped(const stop_info& stop) override;
  void note(const std::string& text) override { out_.console(text); }
  void ended(int status) override;

 private:
  struct launch_args {
    std::string program;     // the path as given
    std::string file_bytes;  // as read, before lf
    run_setup setup;
    bool lf = false;
  };

  void initialize(const json& request);
  void launch(const json& request);
  void configuration_done(const json& request);
  void set_breakpoints(const json& request);
  void set_function_breakpoints(const json& request);
  void set_exception_breakpoints(const json& request);
  void threads(const json& request);
  void stack_trace(const json& request);
  void scopes(const json& request);
  void variables(const json& request);
  void set_variable(const json& request);
  void evaluate(const json& request);
  void exception_info(const json& request);
  void step(const json& request, motion how);
  void step_back(const json& request, backwards how);
  void pause(const json& request);
  void restart(const json& request);
  void terminate(const json& request);
  void disconnect(const json& request);

  bool read_launch(const json& args, launch_args& out, std::string& error) const;
  void start_run();
  void send_check_findings();
  breakpoint_table table() const;
  // The stop the client may ask about, or nothing (with a failed response).
  bool require_stop(const json& request, stop_info& stop);
  bool frame_of(const json& request, const stop_info& stop, int& frame);
  const std::vector<variable>* container(const json& request, const stop_info& stop, int& frame);
  bool parse_conditions(const json& b, breakpoint& bp, std::string& why) const;
  json source() const;
  int client_line(int line) const { return line - (lines_from_1_ ? 0 : 1); }
  int client_column(int column) const { return column - (columns_from_1_ ? 0 : 1); }

  channel& out_;
  bool initialized_ = false, launched_ = false, configured_ = false, done_ = false;
  bool lines_from_1_ = true, columns_from_1_ = true;
  launch_args launch_;
  text_map map_;
  std::unique_ptr<runner> run_;
  bool stop_on_errors_ = true;
  breakpoint_table table_;
  int next_breakpoint_id_ = 1;
};

}  // namespace dap
