// The public entry points (morvel.h): a run's arguments checked and turned
// into a run_config, and the host's read-only view of a paused run.
#include <cstring>
#include <new>

#include "interp.h"

#define MORVEL_API extern "C" __attribute__((visibility("default")))

namespace morvel {
namespace {

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// A host function's name as the tokenizer would read it (folded to lower
// case), or "" when the program could never call it.
std::string host_name(const char* name) {
  if (!name) return "";
  std::string folded;
  for (const char* p = name; *p; ++p) {
    char c = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (!is_name_char(c) || folded.size() == NAME_SIZE - 1) return "";
    folded += c;
  }
  if (folded.empty() || !(folded[0] >= 'a' && folded[0] <= 'z')) return "";
  std::string probe = folded;
  if (look_up(probe.data()) || internal_func(folded.c_str()) != -1) return "";
  return folded;
}

// False when a host function cannot be registered: nothing runs then.
bool add_hosts(run_config& config, const morvel_host_function* hosts, std::size_t count,
               std::vector<std::string>& names) {
  if (count && !hosts) return false;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = host_name(hosts[i].name);
    if (name.empty() || !hosts[i].fn || hosts[i].arity < -1 || hosts[i].arity > ARG_SLOTS) return false;
    for (const std::string& seen : names)
      if (seen == name) return false;
    names.push_back(name);
  }
  for (std::size_t i = 0; i < count; ++i) {
    config.hosts.push_back(hosts[i]);
    config.hosts.back().name = names[i].c_str();
  }
  return true;
}

// The caller's options, read no further than the size it was built with.
bool read_options(const morvel_options* given, morvel_options& options) {
  morvel_options_init(&options);
  if (!given) return true;
  if (given->size < sizeof(std::size_t)) return false;
  std::memcpy(&options, given, given->size < sizeof options ? given->size : sizeof options);
  options.size = sizeof options;
  return options.max_statements >= 0 && options.max_nesting >= 0;
}

int checked_run(const char* text, std::size_t length, const morvel_io* io, const morvel_options* given) {
  morvel_options options;
  if (!io || !io->write || (!text && length) || !read_options(given, options)) return MORVEL_EXIT_BAD_CALL;
  run_config config;
  std::vector<std::string> names;  // outlive the run: config.hosts points into them
  if (!add_hosts(config, options.host_functions, options.host_function_count, names))
    return MORVEL_EXIT_BAD_CALL;
  config.max_statements = options.max_statements;
  config.error_write = options.error_write;
  config.error_ctx = options.error_ctx;
  config.observer = options.observer;
  config.observer_ctx = options.observer_ctx;
  config.interrupt = options.interrupt;
  if (options.max_nesting > 0 && options.max_nesting < NEST_LIMIT) config.max_nesting = options.max_nesting;
  std::string_view bytes = length ? std::string_view(text, length) : std::string_view();
  int status = run_text(bytes, *io, std::move(config));
  // The run polls the flag at loop passes and calls only: one raised after
  // the last of them is honoured here, not lost.
  if (options.interrupt && *options.interrupt) return static_cast<int>(*options.interrupt);
  return status;
}

const interp_state& state_of(const morvel_view* view) { return *view->state; }
interp_state& writable_state_of(morvel_view* view) { return *view->state; }

bool in_frames(const morvel_view* view, int frame) {
  return view && frame >= 0 && frame < state_of(view).functos;
}

// A frame's entries: from its base up to the next frame's base or the top.
int frame_end(const interp_state& s, int frame) {
  return frame + 1 < s.functos ? s.call_stack[frame + 1] : s.lvartos;
}

void describe(const var_type& v, morvel_var* out) {
  out->name = v.var_name;
  out->value = v.value;
  out->is_char = v.v_type == CHAR;
}

}  // namespace
}  // namespace morvel

using namespace morvel;

// From the header's macros, which the configure holds to the project's version.
#define MORVEL_STRING(x) #x
#define MORVEL_VERSION_STRING(major, minor, patch) \
  MORVEL_STRING(major) "." MORVEL_STRING(minor) "." MORVEL_STRING(patch)

MORVEL_API const char* morvel_version(void) {
  return MORVEL_VERSION_STRING(MORVEL_VERSION_MAJOR, MORVEL_VERSION_MINOR, MORVEL_VERSION_PATCH);
}

MORVEL_API void morvel_options_init(morvel_options* options) {
  if (!options) return;
  std::memset(options, 0, sizeof *options);
  options->size = sizeof *options;
}

MORVEL_API int morvel_run_with(const char* text, size_t length, const morvel_io* io,
                               const morvel_options* options) {
  try {
    return checked_run(text, length, io, options);
  } catch (const std::bad_alloc&) {
    return MORVEL_EXIT_NO_MEMORY;
  } catch (...) {  // nothing else is thrown: a C caller must never see one
    return MORVEL_EXIT_FAILURE;
  }
}

MORVEL_API int morvel_run(const char* text, size_t length, const morvel_io* io) {
  return morvel_run_with(text, length, io, nullptr);
}

MORVEL_API const char* morvel_view_text(const morvel_view* view, size_t* length) {
  if (!view) return nullptr;
  const char* text = state_of(view).p_buf.get();
  if (length) *length = std::strlen(text);
  return text;
}

MORVEL_API int morvel_view_global_count(const morvel_view* view) {
  return view ? state_of(view).gvar_index : 0;
}

MORVEL_API int morvel_view_global(const morvel_view* view, int index, morvel_var* out) {
  if (!view || !out || index < 0 || index >= state_of(view).gvar_index) return 0;
  describe(state_of(view).global_vars[index], out);
  return 1;
}

MORVEL_API int morvel_view_frame_count(const morvel_view* view) { return view ? state_of(view).functos : 0; }

MORVEL_API const char* morvel_view_frame_name(const morvel_view* view, int frame) {
  if (!in_frames(view, frame)) return nullptr;
  const interp_state& s = state_of(view);
  return s.func_table[s.call_func[frame]].func_name;
}

MORVEL_API int morvel_view_local_count(const morvel_view* view, int frame) {
  if (!in_frames(view, frame)) return 0;
  const interp_state& s = state_of(view);
  return frame_end(s, frame) - s.call_stack[frame];
}

MORVEL_API int morvel_view_local(const morvel_view* view, int frame, int index, morvel_var* out) {
  if (!out || index < 0 || index >= morvel_view_local_count(view, frame)) return 0;
  const interp_state& s = state_of(view);
  describe(s.local_var_stack[s.call_stack[frame] + index], out);
  return 1;
}

MORVEL_API morvel_view* morvel_view_writable(const morvel_view* view) {
  return const_cast<morvel_view*>(view);
}

MORVEL_API int morvel_view_set_global(morvel_view* view, int index, int value) {
  if (!view || index < 0 || index >= state_of(view).gvar_index) return 0;
  writable_state_of(view).global_vars[index].value = value;
  return 1;
}

MORVEL_API int morvel_view_set_local(morvel_view* view, int frame, int index, int value) {
  if (index < 0 || index >= morvel_view_local_count(view, frame)) return 0;
  interp_state& s = writable_state_of(view);
  s.local_var_stack[s.call_stack[frame] + index].value = value;
  return 1;
}
