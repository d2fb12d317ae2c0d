// The WebAssembly side of morvel.mjs: one run at a time over byte buffers,
// its output (kept up to a limit and, when asked, streamed out in chunks),
// and, for a traced run, the recording of the observer's events (record.h),
// which morvel.mjs decodes; while the run goes on it can be handed over now
// and then, so that a page that ends the run keeps what was recorded.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "morvel.h"
#include "record.h"

// Hands a chunk of output to morvel.mjs while the run goes on.
EM_JS(void, morvel_stream_out, (const char* bytes, int count), {
  if (Module.onStreamOut) Module.onStreamOut(bytes, count);
});

// Hands the recording so far to morvel.mjs (words, count, events to pass
// over at the start).
EM_JS(void, morvel_recording_out, (const std::int32_t* words, int count, double skip), {
  if (Module.onRecording) Module.onRecording(words, count, skip);
});

namespace {

// Output is handed over about this often while it is being written, so that
// a page sees it as it appears without a message per byte; a program that
// prints without end is handed over in chunks of at most STREAM_CHUNK.
constexpr double STREAM_INTERVAL_MS = 50;
constexpr std::size_t STREAM_CHUNK = std::size_t{1} << 20;
// A recording holds at most this many words (48 MB) whatever maxEvents says,
// so that a run with many variables cannot exhaust the memory of the engine
// or of the page that decodes it: about four million variable values in
// all, and every bundled example's whole run.
constexpr std::size_t RECORD_WORD_LIMIT = std::size_t{12} << 20;
// A recording in progress is handed over this often, when asked.
constexpr double SNAPSHOT_INTERVAL_MS = 500;
// The most output a run keeps (256 MiB). Growing the buffer past it, with
// the copy morvel.mjs makes, would pass the engine's 2 GB of memory; a run
// that asked to keep everything is stopped there, as a failed write.
constexpr std::size_t OUTPUT_CAP = std::size_t{256} << 20;

struct run_record {
  std::string input;
  std::size_t read_at = 0;
  std::string output;
  double output_total = 0;
  std::size_t output_limit = 0;
  bool keep_all = false;     // no outputLimit: past OUTPUT_CAP the run stops
  bool output_full = false;  // it did
  bool stream = false;
  std::string pending;
  double last_stream = 0;
  std::uint32_t events_seen = 0;
  bool trace = false;
  recording events{false, 0, 0};
  bool snapshots = false;
  bool changed = false;  // since the last snapshot
  double last_snapshot = 0;
  std::vector<std::int32_t> words;  // flattened, for a snapshot or the result
  std::size_t skip = 0;
  std::string text;
  bool have_text = false;
  std::int32_t error[4] = {0, 0, 0, 0};  // present, offset, line, code
  std::string error_message;
};

run_record record;

void flush_stream() {
  if (!record.pending.empty())
    morvel_stream_out(record.pending.data(), static_cast<int>(record.pending.size()));
  record.pending.clear();
  record.last_stream = emscripten_get_now();
}

void stream_if_due() {
  if (!record.pending.empty() && emscripten_get_now() - record.last_stream >= STREAM_INTERVAL_MS)
    flush_stream();
}

int read_input(void*) {
  if (record.read_at == record.input.size()) return -1;
  return static_cast<unsigned char>(record.input[record.read_at++]);
}

// Grows the kept output's buffer geometrically, never past the limit.
void keep_output(const char* bytes, std::size_t count) {
  std::string& out = record.output;
  if (count > out.capacity() - out.size()) {
    std::size_t wanted = out.size() + count;
    std::size_t doubled = out.capacity() * 2;
    out.reserve(std::min(record.output_limit, std::max(wanted, doubled)));
  }
  out.append(bytes, count);
}

void stream_output(const char* bytes, std::size_t count) {
  record.pending.append(bytes, count);
  if (record.pending.size() >= STREAM_CHUNK) flush_stream();
  else stream_if_due();
}

// Past a limit the caller set, the bytes are counted and dropped; past the
// module's own, what fits is kept and the write fails, which ends the run.
int write_output(void*, const char* bytes, std::size_t count) {
  if (record.output_full) return 1;
  std::size_t room = record.output_limit - record.output.size();
  std::size_t kept = count < room ? count : room;
  if (record.keep_all && kept < count) record.output_full = true;
  keep_output(bytes, kept);
  std::size_t passed = record.output_full ? kept : count;
  record.output_total += static_cast<double>(passed);
  if (record.stream) stream_output(bytes, passed);
  return record.output_full ? 1 : 0;
}

void keep_text(const morvel_view* view) {
  std::size_t length = 0;
  const char* text = morvel_view_text(view, &length);
  if (text) record.text.assign(text, length);
  record.have_text = true;
}

void keep_error(const morvel_event& e) {
  record.error[0] = 1;
  record.error[1] = static_cast<std::int32_t>(e.offset);
  record.error[2] = e.line;
  record.error[3] = e.value;
  record.error_message = e.message ? e.message : "";
}

void snapshot_if_due() {
  if (!record.changed || emscripten_get_now() - record.last_snapshot < SNAPSHOT_INTERVAL_MS) return;
  record.events.flatten(record.words, record.skip);
  morvel_recording_out(record.words.data(), static_cast<int>(record.words.size()),
                       static_cast<double>(record.skip));
  record.changed = false;
  record.last_snapshot = emscripten_get_now();
}

// Records while there is room; after the cut the run goes on unrecorded, so
// its output and status stay those of an untraced run.
int observe(void*, const morvel_event* event, const morvel_view* view) {
  bool due = (++record.events_seen & 1023) == 0;
  if (record.stream && due) stream_if_due();
  if (!record.trace) return 0;
  if (!record.have_text) keep_text(view);
  if (event->kind == MORVEL_EVENT_ERROR) keep_error(*event);
  if (record.events.truncated()) return 0;
  auto total = static_cast<std::uint64_t>(record.output_total);
  if (record.events.add(*event, view, total)) record.changed = true;
  if (record.snapshots && due) snapshot_if_due();
  return 0;
}

// morvel.mjs has checked the numbers: integral, in range, or -1 for none.
void reset(int trace, int keep_last, double max_events, double output_limit, int stream, int snapshots) {
  record = run_record{};
  record.trace = trace != 0;
  record.events = recording(keep_last != 0, max_events, RECORD_WORD_LIMIT);
  record.snapshots = snapshots != 0;
  record.last_snapshot = emscripten_get_now();
  record.keep_all = output_limit < 0 || output_limit > static_cast<double>(OUTPUT_CAP);
  record.output_limit = record.keep_all ? OUTPUT_CAP : static_cast<std::size_t>(output_limit);
  record.stream = stream != 0;
  record.last_stream = emscripten_get_now();
}

}  // namespace

extern "C" {

// The levels a run may nest, by the stack it runs on: its caller's, or one
// of its own.
EMSCRIPTEN_KEEPALIVE int web_nest_limit(int own_stack) {
  return own_stack ? MORVEL_WEB_OWN_STACK_NEST_LIMIT : MORVEL_WEB_NEST_LIMIT;
}

// Runs text with the given input; the results stay readable until the next
// run. max_events, output_limit: -1 for no bound; max_statements: 0 for none;
// keep_last: a ring of the last max_events events instead of the first;
// snapshots: the recording handed over while the run goes on; own_stack:
// the run has a stack of its own, and the deeper limit.
EMSCRIPTEN_KEEPALIVE int web_run(const char* text, int length, const char* input, int input_length, int trace,
                                 int keep_last, double max_events, double output_limit, int stream,
                                 int snapshots, double max_statements, int own_stack) {
  reset(trace, keep_last, max_events, output_limit, stream, snapshots);
  if (input_length > 0) record.input.assign(input, static_cast<std::size_t>(input_length));
  morvel_io io{read_input, write_output, nullptr};
  morvel_options options;
  morvel_options_init(&options);
  if (max_statements > 0 && max_statements < 9.2e18)
    options.max_statements = static_cast<long long>(max_statements);
  if (record.trace || record.stream) options.observer = observe;
  options.max_nesting = web_nest_limit(own_stack);
  int status = morvel_run_with(text, static_cast<std::size_t>(length > 0 ? length : 0), &io, &options);
  if (record.stream) flush_stream();
  if (record.trace) record.events.flatten(record.words, record.skip);
  return status;
}

EMSCRIPTEN_KEEPALIVE const char* web_output() { return record.output.data(); }
EMSCRIPTEN_KEEPALIVE int web_output_size() { return static_cast<int>(record.output.size()); }
EMSCRIPTEN_KEEPALIVE double web_output_total() { return record.output_total; }
EMSCRIPTEN_KEEPALIVE const std::int32_t* web_words() { return record.words.data(); }
EMSCRIPTEN_KEEPALIVE int web_word_count() { return static_cast<int>(record.words.size()); }
EMSCRIPTEN_KEEPALIVE int web_output_full() { return record.output_full; }
EMSCRIPTEN_KEEPALIVE double web_output_cap() { return static_cast<double>(OUTPUT_CAP); }
EMSCRIPTEN_KEEPALIVE double web_skip() { return static_cast<double>(record.skip); }
EMSCRIPTEN_KEEPALIVE double web_dropped() { return static_cast<double>(record.events.dropped()); }
EMSCRIPTEN_KEEPALIVE int web_truncated() { return record.events.truncated(); }
EMSCRIPTEN_KEEPALIVE int web_string_count() { return static_cast<int>(record.events.strings().size()); }
EMSCRIPTEN_KEEPALIVE const char* web_string(int id) { return record.events.strings()[id].c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_error_message() { return record.error_message.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_text() { return record.text.data(); }
EMSCRIPTEN_KEEPALIVE int web_text_size() { return static_cast<int>(record.text.size()); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* web_error() { return record.error; }
EMSCRIPTEN_KEEPALIVE const char* web_version() { return morvel_version(); }

// Gives the memory of the last run back.
EMSCRIPTEN_KEEPALIVE void web_release() { record = run_record{}; }
}
