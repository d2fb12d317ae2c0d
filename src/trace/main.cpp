// morvel-trace [OPTIONS] FILE: runs FILE as `morvel FILE` does, with the
// same standard output and exit status, and traces the run on standard
// error (or --output PATH). Exit statuses of its own: 2 for a wrong command
// line, 3 when --steps stopped the run, 1 when the trace cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli_io.h"
#include "morvel.h"
#include "options.h"
#include "report.h"
#include "source.h"
#include "tracer.h"

namespace {

constexpr std::size_t FILE_BYTES_READ = 10000;  // the loader keeps no more
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_STEPS = MORVEL_EXIT_WORK_LIMIT;
// --steps N also bounds the interpreter's own steps, a block's braces
// included, to this many times N.
constexpr long long WORK_PER_STEP = 16;

int fail(const std::string& message, int status) {
  cli::write_all(STDERR_FILENO, "morvel-trace: " + message + "\n");
  return status;
}

int open_trace(const std::string& path) {
  if (path.empty()) return STDERR_FILENO;
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Output and trace must then keep their order: on a terminal, or in one file.
bool shared_destination(int trace_fd) {
  if (isatty(STDOUT_FILENO) && isatty(trace_fd)) return true;
  struct stat out {};
  struct stat trace {};
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(trace_fd, &trace) != 0) return false;
  // /dev/null for both needs no order, and a line at a time would slow it.
  return !S_ISCHR(out.st_mode) && out.st_dev == trace.st_dev && out.st_ino == trace.st_ino;
}

const char* signal_name(int status) { return status == 128 + SIGINT ? "SIGINT" : "SIGTERM"; }

class traced_run {
 public:
  traced_run(const trace::trace_options& options, std::string bytes, int trace_fd)
      : options_(options),
        program_(std::move(bytes), options.lf),
        shared_(shared_destination(trace_fd)),
        trace_(trace_fd, shared_ || isatty(trace_fd)),
        tracer_(program_, options_, trace_, shared_ ? &host_.out() : nullptr) {
    host_.also_flush_before_input(&trace_);
  }

  int run() {
    morvel_io io = host_.io();
    morvel_options run_options;
    morvel_options_init(&run_options);
    run_options.observer = trace::tracer::observe;
    run_options.observer_ctx = &tracer_;
    run_options.interrupt = cli::interrupt_flag();
    // A loop of empty blocks runs no statement the trace counts.
    run_options.max_statements = WORK_PER_STEP * options_.steps;
    const std::string& text = program_.run_text();
    int status = morvel_run_with(text.data(), text.size(), &io, &run_options);
    return finish(status);
  }

 private:
  int finish(int status) {
    bool output_written = host_.out().flush();
    if (!output_written) status = MORVEL_EXIT_FAILURE;
    else if (status == MORVEL_EXIT_STOPPED)
      status = tracer_.stopped_by_steps() ? EXIT_STEPS : MORVEL_EXIT_FAILURE;
    if (output_written) status = cli::status_after_signal(status);
    tracer_.write_summary(status);
    if (!trace_.flush()) {
      std::string where = options_.output.empty() ? "standard error" : options_.output;
      return fail("cannot write the trace to " + where + ": " + std::strerror(trace_.error()),
                  MORVEL_EXIT_FAILURE);
    }
    tell_why(status, output_written);
    return status;
  }

  void tell_why(int status, bool output_written) {
    std::string told;
    const trace::error_seen& error = tracer_.error();
    if (error.happened)
      told += trace::editor_diagnostic(options_.file, program_, error.offset, error.message);
    if (!output_written) told += "morvel-trace: cannot write standard output\n";
    trace::where last = tracer_.last_statement();
    std::string at = "line " + std::to_string(last.line) + ", call level " + std::to_string(last.level);
    std::string steps = std::to_string(options_.steps);
    if (status == EXIT_STEPS && tracer_.stopped_by_steps())
      told += "morvel-trace: stopped by --steps " + steps + " before " + at + "\n";
    else if (status == EXIT_STEPS)
      told += "morvel-trace: stopped by --steps " + steps + ": " +
              std::to_string(WORK_PER_STEP * options_.steps) +
              " steps of the interpreter (braces included) passed; last statement at " + at + "\n";
    int interrupt = *cli::interrupt_flag();
    if (interrupt && status == interrupt)
      told += "morvel-trace: interrupted by " + std::string(signal_name(status)) + " at " + at + "\n";
    if (!options_.lf && program_.lf_without_cr()) told += trace::lf_hint(options_.file);
    if (!told.empty()) cli::write_all(STDERR_FILENO, told);
  }

  const trace::trace_options& options_;
  trace::source program_;
  bool shared_;
  cli::stdio_host host_;
  cli::fd_writer trace_;
  trace::tracer tracer_;
};

}  // namespace

int main(int argc, char** argv) {
  trace::trace_options options;
  std::string error;
  switch (trace::parse_command_line(argc, argv, options, error)) {
    case trace::command::help:
      return cli::write_all(STDOUT_FILENO, trace::help_text()) ? 0 : MORVEL_EXIT_FAILURE;
    case trace::command::version:
      return cli::write_all(STDOUT_FILENO, std::string("morvel-trace ") + morvel_version() + "\n")
                 ? 0
                 : MORVEL_EXIT_FAILURE;
    case trace::command::usage_error: return fail(error + " (try --help)", EXIT_USAGE);
    case trace::command::run: break;
  }
  std::string bytes;
  if (!cli::read_file(options.file.c_str(), FILE_BYTES_READ, bytes))
    return fail("cannot read " + options.file + ": " + std::strerror(errno), MORVEL_EXIT_FAILURE);
  int trace_fd = open_trace(options.output);
  if (trace_fd < 0)
    return fail("cannot open " + options.output + ": " + std::strerror(errno), MORVEL_EXIT_FAILURE);
  cli::install_signal_handlers();
  return traced_run(options, std::move(bytes), trace_fd).run();
}
