// morvel-trace [OPTIONS] FILE: runs FILE as `morvel FILE` does, with the
// same standard output and exit status, and traces the run on standard
// error (or --output PATH), after the learner's check's findings in a line
// each. Exit statuses of its own: 2 for a wrong command line, 3 when --steps
// stopped the run, 1 when the trace cannot be written.
//
// morvel-trace --check FILE runs nothing: the findings in full on standard
// output, status 1 when one is an error or a warning.
#include "command.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "findings.h"
#include "report.h"
#include "source.h"
#include "tracer.h"

namespace trace {
namespace {

// The check reads on, to tell what the loader's cut cuts off.
constexpr std::size_t CHECK_BYTES_READ = std::size_t(1) << 20;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_STEPS = MORVEL_EXIT_WORK_LIMIT;
// --steps N also bounds the interpreter's own steps, a block's braces
// included, to this many times N.
constexpr long long WORK_PER_STEP = 16;
// The one failure the run reports with no error event (and no place).
constexpr const char* NO_MAIN = "main() not found.";

int fail(world& outside, const std::string& message, int status) {
  outside.tell("morvel-trace: " + message + "\n");
  return status;
}

const char* signal_name(int status) { return status == 128 + SIGINT ? "SIGINT" : "SIGTERM"; }

class traced_run {
 public:
  traced_run(const trace_options& options, std::string bytes, const std::vector<finding>& findings,
             int trace_fd, world& outside)
      : options_(options),
        outside_(outside),
        findings_(findings),
        program_(std::move(bytes), options.lf),
        shared_(outside.shares_destination(trace_fd)),
        trace_(trace_fd, shared_ || isatty(trace_fd)),
        streams_(outside.start_run(trace_)),
        tracer_(program_, options_, trace_, shared_ ? streams_.output : nullptr) {}

  int run() {
    morvel_options run_options;
    morvel_options_init(&run_options);
    run_options.observer = tracer::observe;
    run_options.observer_ctx = &tracer_;
    run_options.interrupt = cli::interrupt_flag();
    // A loop of empty blocks runs no statement the trace counts.
    run_options.max_statements = WORK_PER_STEP * options_.steps;
    outside_.adjust(run_options);
    const std::string& text = program_.run_text();
    int status = morvel_run_with(text.data(), text.size(), &streams_.io, &run_options);
    return finish(status);
  }

 private:
  int finish(int status) {
    bool output_written = streams_.output->flush();
    if (status == MORVEL_EXIT_NO_MEMORY) {
      // No summary: building it may need the memory that ran out.
      trace_.flush();
      outside_.tell("morvel-trace: out of memory\n");
      return MORVEL_EXIT_FAILURE;
    }
    if (!output_written) status = MORVEL_EXIT_FAILURE;
    else if (status == MORVEL_EXIT_STOPPED)
      status = tracer_.stopped_by_steps() ? EXIT_STEPS : MORVEL_EXIT_FAILURE;
    if (output_written) status = cli::status_after_signal(status);
    tracer_.write_summary(status);
    if (!trace_.flush()) {
      std::string where = options_.output.empty() ? "standard error" : options_.output;
      return fail(outside_, "cannot write the trace to " + where + ": " + std::strerror(trace_.error()),
                  MORVEL_EXIT_FAILURE);
    }
    tell_why(status, output_written);
    return status;
  }

  void tell_why(int status, bool output_written) {
    std::string told;
    const error_seen& error = tracer_.error();
    if (error.happened)
      told += editor_diagnostic(options_.file, program_, error.offset, error.message) +
              probable_cause_line(program_.locate(error.offset).offset, error.message);
    else if (status == MORVEL_EXIT_FAILURE && output_written && !tracer_.trace_failed())
      told += probable_cause_line(std::string::npos, NO_MAIN);  // anywhere in the text
    if (!output_written) told += "morvel-trace: cannot write standard output\n";
    where last = tracer_.last_statement();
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
    if (!options_.lf && program_.lf_without_cr()) told += lf_hint(options_.file);
    if (!told.empty()) outside_.tell(told);
  }

  std::string probable_cause_line(std::size_t file_offset, const std::string& message) const {
    const finding* cause = probable_cause(findings_, file_offset, message);
    if (!cause) return "";
    return "morvel-trace: probable cause: " + finding_line(options_.file, *cause, false);
  }

  const trace_options& options_;
  world& outside_;
  const std::vector<finding>& findings_;
  source program_;
  bool shared_;
  cli::fd_writer trace_;
  program_streams streams_;
  tracer tracer_;
};

bool read_program(const trace_options& options, world& outside, std::string& bytes) {
  if (outside.read_program(options.file, CHECK_BYTES_READ, bytes)) return true;
  fail(outside, "cannot read " + options.file + ": " + std::strerror(errno), MORVEL_EXIT_FAILURE);
  return false;
}

// Past CHECK_BYTES_READ the check counts only what it read.
std::string read_in_part(const trace_options& options, const std::string& bytes) {
  if (bytes.size() < CHECK_BYTES_READ) return "";
  return "morvel-trace: only the first " + std::to_string(CHECK_BYTES_READ) + " bytes of " + options.file +
         " were checked\n";
}

int check_only(const trace_options& options, world& outside) {
  std::string bytes;
  if (!read_program(options, outside, bytes)) return MORVEL_EXIT_FAILURE;
  std::vector<finding> findings = check_text(bytes, options.lf);
  source text(std::move(bytes), false);  // lines and columns of the file as it is
  std::string report;
  for (const finding& f : findings) report += finding_in_full(options.file, text, f);
  report += finding_counts(findings) + "\n";
  if (!outside.print(report)) return fail(outside, "cannot write standard output", MORVEL_EXIT_FAILURE);
  std::string partly = read_in_part(options, text.file_text());
  if (!partly.empty()) outside.tell(partly);
  return has_error_or_warning(findings) ? MORVEL_EXIT_FAILURE : 0;
}

// The findings come first, one line each, on standard error.
void tell_findings(const trace_options& options, const std::string& bytes,
                   const std::vector<finding>& findings, world& outside) {
  std::string told;
  for (const finding& f : findings) told += finding_line(options.file, f);
  told += read_in_part(options, bytes);
  if (!told.empty()) outside.tell(told);
}

int run_program(const trace_options& options, world& outside) {
  std::string bytes;
  if (!read_program(options, outside, bytes)) return MORVEL_EXIT_FAILURE;
  std::string refusal = outside.output_refusal(options);
  if (!refusal.empty()) return fail(outside, refusal, EXIT_USAGE);
  int trace_fd = outside.open_trace(options.output);
  if (trace_fd < 0)
    return fail(outside, "cannot open " + options.output + ": " + std::strerror(errno), MORVEL_EXIT_FAILURE);
  std::vector<finding> findings = check_text(bytes, options.lf);
  tell_findings(options, bytes, findings, outside);
  if (bytes.size() > cli::PROGRAM_BYTES_READ) bytes.resize(cli::PROGRAM_BYTES_READ);  // what morvel reads
  int status = traced_run(options, std::move(bytes), findings, trace_fd, outside).run();
  outside.close_trace(trace_fd);
  return status;
}

}  // namespace

int run_command(int argc, const char* const* argv, world& outside) {
  trace_options options;
  std::string error;
  switch (parse_command_line(argc, argv, options, error)) {
    case command::help: return outside.print(help_text()) ? 0 : MORVEL_EXIT_FAILURE;
    case command::version:
      return outside.print(std::string("morvel-trace ") + morvel_version() + "\n") ? 0 : MORVEL_EXIT_FAILURE;
    case command::usage_error: return fail(outside, error + " (try --help)", EXIT_USAGE);
    case command::check: return check_only(options, outside);
    case command::run: break;
  }
  return run_program(options, outside);
}

}  // namespace trace
