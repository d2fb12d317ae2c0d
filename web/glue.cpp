// The WebAssembly side of morvel.mjs: one run at a time over byte buffers,
// its output (kept up to a limit and, when asked, streamed out in chunks),
// and, for a traced run, a flat record of the observer's events with the
// variables after each, which morvel.mjs decodes. Flat int32 words keep the
// recording compact and cross the JavaScript boundary in one copy.
//
// An event's words: kind, offset, line, depth, name, value, message,
// output bytes so far (low and high 32 bits), argument count, the arguments, global count,
// (name, value, is_char) per global, frame count, and per frame its name,
// its local count and (name, value, is_char) per local. Names and messages
// are indexes into a string table; -1 where none applies.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvel.h"

// Hands a chunk of output to morvel.mjs while the run goes on.
EM_JS(void, morvel_stream_out, (const char* bytes, int count), {
  if (Module.onStreamOut) Module.onStreamOut(bytes, count);
});

namespace {

// Output is handed over about this often while it is being written, so that
// a page sees it as it appears without a message per byte; a program that
// prints without end is handed over in chunks of at most STREAM_CHUNK.
constexpr double STREAM_INTERVAL_MS = 50;
constexpr std::size_t STREAM_CHUNK = std::size_t{1} << 20;
// A recording stops at this many words (16 MB) whatever maxEvents says, so
// that a run with many variables cannot exhaust the memory of the engine or
// of the page that decodes it: about a million variable values in all.
constexpr std::size_t RECORD_WORD_LIMIT = std::size_t{4} << 20;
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
  double max_events = 0;  // negative: no bound but RECORD_WORD_LIMIT
  std::size_t event_count = 0;
  bool truncated = false;
  std::vector<std::int32_t> words;
  std::vector<std::string> strings;
  std::unordered_map<std::string, int> string_ids;
  std::string text;
  bool have_text = false;
  std::int32_t error[5] = {0, 0, 0, 0, -1};  // present, offset, line, code, message
};

run_record record;

int string_id(const char* s) {
  if (!s) return -1;
  auto found = record.string_ids.find(s);
  if (found != record.string_ids.end()) return found->second;
  int id = static_cast<int>(record.strings.size());
  record.strings.emplace_back(s);
  record.string_ids.emplace(s, id);
  return id;
}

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

void put_var(const morvel_var& v) {
  record.words.push_back(string_id(v.name));
  record.words.push_back(v.value);
  record.words.push_back(v.is_char);
}

void put_variables(const morvel_view* view) {
  int globals = morvel_view_global_count(view);
  record.words.push_back(globals);
  morvel_var v;
  for (int i = 0; i < globals; ++i)
    if (morvel_view_global(view, i, &v)) put_var(v);
  int frames = morvel_view_frame_count(view);
  record.words.push_back(frames);
  for (int f = 0; f < frames; ++f) {
    int locals = morvel_view_local_count(view, f);
    record.words.push_back(string_id(morvel_view_frame_name(view, f)));
    record.words.push_back(locals);
    for (int i = 0; i < locals; ++i)
      if (morvel_view_local(view, f, i, &v)) put_var(v);
  }
}

void put_event(const morvel_event& e, const morvel_view* view) {
  record.words.push_back(e.kind);
  record.words.push_back(static_cast<std::int32_t>(e.offset));
  record.words.push_back(e.line);
  record.words.push_back(e.depth);
  record.words.push_back(string_id(e.name));
  record.words.push_back(e.value);
  record.words.push_back(string_id(e.message));
  auto total = static_cast<std::uint64_t>(record.output_total);
  record.words.push_back(static_cast<std::int32_t>(total & 0xffffffffu));
  record.words.push_back(static_cast<std::int32_t>(total >> 32));
  int args = e.kind == MORVEL_EVENT_CALL ? e.arg_count : 0;
  record.words.push_back(args);
  for (int i = 0; i < args; ++i) record.words.push_back(e.args[i]);
  put_variables(view);
  ++record.event_count;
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
  record.error[4] = string_id(e.message);
}

// Records while there is room; after the cut the run goes on unrecorded, so
// its output and status stay those of an untraced run.
int observe(void*, const morvel_event* event, const morvel_view* view) {
  if (record.stream && (++record.events_seen & 1023) == 0) stream_if_due();
  if (!record.trace) return 0;
  if (!record.have_text) keep_text(view);
  if (event->kind == MORVEL_EVENT_ERROR) keep_error(*event);
  if (record.truncated) return 0;
  bool counted_out = record.max_events >= 0 && static_cast<double>(record.event_count) >= record.max_events;
  if (counted_out || record.words.size() >= RECORD_WORD_LIMIT) {
    record.truncated = true;
    return 0;
  }
  put_event(*event, view);
  return 0;
}

// morvel.mjs has checked the numbers: integral, in range, or -1 for none.
void reset(int trace, double max_events, double output_limit, int stream) {
  record = run_record{};
  record.trace = trace != 0;
  record.max_events = max_events;
  record.keep_all = output_limit < 0 || output_limit > static_cast<double>(OUTPUT_CAP);
  record.output_limit = record.keep_all ? OUTPUT_CAP : static_cast<std::size_t>(output_limit);
  record.stream = stream != 0;
  record.last_stream = emscripten_get_now();
}

}  // namespace

extern "C" {

// Runs text with the given input; the results stay readable until the next
// run. max_events, output_limit: -1 for no bound; max_statements: 0 for none.
EMSCRIPTEN_KEEPALIVE int web_run(const char* text, int length, const char* input, int input_length, int trace,
                                 double max_events, double output_limit, int stream, double max_statements) {
  reset(trace, max_events, output_limit, stream);
  if (input_length > 0) record.input.assign(input, static_cast<std::size_t>(input_length));
  morvel_io io{read_input, write_output, nullptr};
  morvel_options options;
  morvel_options_init(&options);
  if (max_statements > 0 && max_statements < 9.2e18)
    options.max_statements = static_cast<long long>(max_statements);
  if (record.trace || record.stream) options.observer = observe;
  int status = morvel_run_with(text, static_cast<std::size_t>(length > 0 ? length : 0), &io, &options);
  if (record.stream) flush_stream();
  return status;
}

EMSCRIPTEN_KEEPALIVE const char* web_output() { return record.output.data(); }
EMSCRIPTEN_KEEPALIVE int web_output_size() { return static_cast<int>(record.output.size()); }
EMSCRIPTEN_KEEPALIVE double web_output_total() { return record.output_total; }
EMSCRIPTEN_KEEPALIVE const std::int32_t* web_words() { return record.words.data(); }
EMSCRIPTEN_KEEPALIVE int web_word_count() { return static_cast<int>(record.words.size()); }
EMSCRIPTEN_KEEPALIVE int web_output_full() { return record.output_full; }
EMSCRIPTEN_KEEPALIVE double web_output_cap() { return static_cast<double>(OUTPUT_CAP); }
EMSCRIPTEN_KEEPALIVE int web_event_count() { return static_cast<int>(record.event_count); }
EMSCRIPTEN_KEEPALIVE int web_truncated() { return record.truncated; }
EMSCRIPTEN_KEEPALIVE int web_string_count() { return static_cast<int>(record.strings.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_string(int id) { return record.strings[id].c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_text() { return record.text.data(); }
EMSCRIPTEN_KEEPALIVE int web_text_size() { return static_cast<int>(record.text.size()); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* web_error() { return record.error; }
EMSCRIPTEN_KEEPALIVE const char* web_version() { return morvel_version(); }

// Gives the memory of the last run back.
EMSCRIPTEN_KEEPALIVE void web_release() { record = run_record{}; }
}
