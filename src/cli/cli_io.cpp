// Buffered descriptors, the signal handlers and the stdio io of a run.
#include "cli_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {
namespace {

constexpr std::size_t BUFFER_SIZE = 1 << 16;
constexpr std::size_t INPUT_SIZE = 4096;

volatile sig_atomic_t interrupt_status = 0;
// The run may read on a thread of its own, which the signal does not
// interrupt: the handler wakes its wait through this pipe.
int wake_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int signo) {
  interrupt_status = 128 + signo;
  int saved = errno;
  if (wake_pipe[1] >= 0 && ::write(wake_pipe[1], "!", 1) < 0) {
    // the pipe is full: the reader is woken already
  }
  errno = saved;
}

// Until input is ready or a stop signal came (then false).
bool wait_for_input() {
  for (;;) {
    if (interrupt_status) return false;
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int n = ::poll(waits, wake_pipe[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (interrupt_status) return false;
    return true;  // readable, at its end, or failing: read() tells which
  }
}

void handle(int signo) {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a waiting read returns
  sigaction(signo, &action, nullptr);
}

// Above the standard descriptors: with standard input closed, pipe() would
// hand out 0, and the run would read its own wake-up pipe.
void open_wake_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  for (int i = 0; i < 2; ++i) {
    wake_pipe[i] = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
    ::close(ends[i]);
  }
  if (wake_pipe[0] < 0 || wake_pipe[1] < 0) {
    if (wake_pipe[0] >= 0) ::close(wake_pipe[0]);
    if (wake_pipe[1] >= 0) ::close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
  }
}

// An open() or read() that a signal cut short: retried unless the signal
// asked the command to stop.
bool retry_after(ssize_t result) { return result < 0 && errno == EINTR && !interrupt_status; }

}  // namespace

bool ensure_standard_descriptors(const char* command) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    write_all(STDERR_FILENO,
              std::string(command) + ": cannot open /dev/null for a closed standard descriptor\n");
    return false;
  }
  return true;
}

fd_writer::fd_writer(int fd, bool line_buffered)
    : fd_(fd), line_buffered_(line_buffered), buffer_(BUFFER_SIZE) {}

bool fd_writer::write(const char* bytes, std::size_t count) {
  if (failed_) return false;
  if (count > 0) at_line_start_ = bytes[count - 1] == '\n';
  if (count > buffer_.size() - used_ && !flush()) return false;
  if (count >= buffer_.size()) return write_out(bytes, count);
  std::memcpy(buffer_.data() + used_, bytes, count);
  used_ += count;
  if (line_buffered_ && std::memchr(bytes, '\n', count)) return flush();
  return true;
}

bool fd_writer::flush() {
  if (failed_) return false;
  std::size_t count = used_;
  used_ = 0;
  return write_out(buffer_.data(), count);
}

bool fd_writer::write_out(const char* bytes, std::size_t count) {
  if (write_bytes(fd_, bytes, count)) return true;
  failed_ = true;
  error_ = errno;
  return false;
}

void install_signal_handlers() {
  std::signal(SIGPIPE, SIG_IGN);
  if (wake_pipe[0] < 0) open_wake_pipe();
  handle(SIGINT);
  handle(SIGTERM);
}

const volatile sig_atomic_t* interrupt_flag() { return &interrupt_status; }

int status_after_signal(int status) { return interrupt_status ? static_cast<int>(interrupt_status) : status; }

// Allocates nothing: there may be nothing left to allocate.
int out_of_memory(const char* command) {
  const char* parts[] = {command, ": out of memory\n"};
  for (const char* part : parts)
    if (!write_bytes(STDERR_FILENO, part, std::strlen(part))) break;
  return MORVEL_EXIT_FAILURE;
}

stdio_host::stdio_host() : out_(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1), input_(INPUT_SIZE) {}

int stdio_host::read_byte(void* ctx) {
  auto* self = static_cast<stdio_host*>(ctx);
  if (self->input_at_ == self->input_size_ && !self->refill()) return -1;
  return static_cast<unsigned char>(self->input_[self->input_at_++]);
}

// The end of input stays the end, as the C library's does.
bool stdio_host::refill() {
  if (input_ended_) return false;
  out_.flush();  // a failure is remembered and ends the run at the next write
  if (also_flush_) also_flush_->flush();
  for (;;) {
    if (!wait_for_input()) break;
    ssize_t n = ::read(STDIN_FILENO, input_.data(), input_.size());
    if (n > 0) {
      input_at_ = 0;
      input_size_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  input_ended_ = true;  // also when interrupted: the run then ends at its next statement
  return false;
}

int stdio_host::write(void* ctx, const char* bytes, std::size_t count) {
  // Nothing printed after a stop signal: the run may not notice it before
  // its next loop pass or call, and a failed write ends it at once.
  if (interrupt_status) return 1;
  return static_cast<stdio_host*>(ctx)->out_.write(bytes, count) ? 0 : 1;
}

bool read_file(const char* path, std::size_t limit, std::string& bytes) {
  int fd;
  do fd = ::open(path, O_RDONLY | O_CLOEXEC);  // a FIFO waits here for a writer
  while (retry_after(fd));
  if (fd < 0) return false;
  bytes.assign(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    ssize_t n = ::read(fd, bytes.data() + got, limit - got);
    if (retry_after(n)) continue;
    if (n < 0) {  // a directory reads as EISDIR; EINTR: a stop signal came
      int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return true;
}

// An interrupted write is taken up again: the output is kept, even on a
// stop signal. Allocates nothing.
bool write_bytes(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const std::string& text) { return write_bytes(fd, text.data(), text.size()); }

}  // namespace cli
