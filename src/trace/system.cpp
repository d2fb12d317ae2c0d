// Files are told apart by identity (device and inode), not by name: a
// symbolic link, a hard link or `./` names the same file differently.
#include "system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace trace {
namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool system_world::read_program(const std::string& path, std::size_t limit, std::string& bytes) {
  return cli::read_file(path.c_str(), limit, bytes);
}

// A terminal or /dev/null may well be both an input and the trace; a file
// the run reads may not. A path that does not exist yet names no input.
std::string system_world::output_refusal(const trace_options& options) {
  struct stat output {};
  if (options.output.empty() || ::stat(options.output.c_str(), &output) != 0) return "";
  if (S_ISDIR(output.st_mode)) return "--output " + options.output + " is a directory";
  if (S_ISCHR(output.st_mode)) return "";
  struct stat input {};
  if (::stat(options.file.c_str(), &input) == 0 && same_file(input, output))
    return "--output " + options.output + " is the program file " + options.file +
           ": the trace would overwrite it";
  if (::fstat(STDIN_FILENO, &input) == 0 && same_file(input, output))
    return "--output " + options.output + " is the file standard input reads: the trace would overwrite it";
  return "";
}

int system_world::open_trace(const std::string& path) {
  if (path.empty()) return STDERR_FILENO;
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

void system_world::close_trace(int fd) {
  if (fd != STDERR_FILENO) ::close(fd);
}

bool system_world::shares_destination(int trace_fd) {
  if (isatty(STDOUT_FILENO) && isatty(trace_fd)) return true;
  struct stat out {};
  struct stat trace {};
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(trace_fd, &trace) != 0) return false;
  // /dev/null for both needs no order, and a line at a time would slow it.
  return !S_ISCHR(out.st_mode) && same_file(out, trace);
}

bool system_world::print(const std::string& text) { return cli::write_all(STDOUT_FILENO, text); }

void system_world::tell(const std::string& text) { cli::write_all(STDERR_FILENO, text); }

program_streams system_world::start_run(cli::fd_writer& trace) {
  cli::install_signal_handlers();
  host_.emplace();
  host_->also_flush_before_input(&trace);
  return {host_->io(), &host_->out()};
}

}  // namespace trace
