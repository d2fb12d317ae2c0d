// The command line of morvel-trace: morvel-trace [OPTIONS] FILE.
#pragma once

#include <string>

namespace trace {

struct trace_options {
  bool vars = false;    // the variables each statement changed
  bool calls = false;   // calls and returns only
  bool lf = false;      // bare LF line ends read as CR LF
  bool check = false;   // the learner's check only: findings, no run
  long long steps = 0;  // stop after this many statements; 0: no bound
  std::string output;   // the trace's file; empty: standard error
  std::string file;
};

enum class command { run, check, help, version, usage_error };

// On usage_error, `error` names the problem in one line (no newline).
command parse_command_line(int argc, const char* const* argv, trace_options& options, std::string& error);

const char* help_text();

}  // namespace trace
