// The order of a session: initialize; launch (the program and its input
// are read, then `initialized` is sent); the breakpoints; configurationDone,
// which starts the run. Requests that come in another order are answered
// with an error, never by guessing.
#include "session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dap {
namespace {

// The same bound holds for the program and for its input file: 256 shifted left by 20 is 268435456
// bytes, and a file of exactly that size still passes.
constexpr std::size_t INPUT_LIMIT = std::size_t(256) << 20;

// A regular file's bytes: a FIFO or a device could block or never end.
bool read_file(const std::string& path, std::size_t limit, std::string& out, std::string& error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Settled before the file is opened, since opening a FIFO that has no writer would already
  // block. stat follows symbolic links, so a link to a regular file passes.
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file";
    return false;
  }
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    error = "it is larger than " + std::to_string(limit >> 20) + " MiB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only in is asked. Inserting an empty file's buffer sets the fail bit on bytes, not on in, so
  // an empty file reads as an empty string and succeeds. out is assigned after this check, so a
  // failed read leaves it as it was.
  if (in.bad()) {
    error = "it could not be read";
    return false;
  }
  out = bytes.str();
  return true;
}

// Null stands for a missing member, an explicit JSON null, and an object that is no object at all,
// so calls can be chained without checks. The pointer leads into object and lasts no longer than
// it.
const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

// The file system decides first, which sees through links and relative paths. Where it cannot
// answer, as when a file does not exist, the spellings are compared: "a/./b" and "a/b" are then
// the same.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// The runner was given map_ and this session, so it is ended here, while every member and the
// run_events overrides still stand.
session::~session() { close(); }

void session::close() { run_.reset(); }

// Once done_ is set, requests are dropped without a response. The rest pass three gates: the
// message's shape, initialize having been sent, and a known command.
void session::handle(const json& request) {
  if (done_) return;
  std::string command = command_of(request);
  // The object test must come first, because value() throws on anything else. A missing "type"
  // yields a null, which differs from "request" and is refused too.
  if (!request.is_object() || request.value("type", json()) != "request" || command.empty()) {
    out_.fail_seq(seq_of(request), command,
                  "not a request: a message needs \"type\": \"request\" and a \"command\"");
    return;
  }
  if (command == "initialize") return initialize(request);
  if (!initialized_) return out_.fail(request, "send initialize first");
  using handler = void (session::*)(const json&);
  // Handlers that need the request alone; the commands after the loop share step and step_back and
  // pass the direction as a second argument.
  static const std::pair<const char*, handler> handlers[] = {
      {"launch", &session::launch},
      {"configurationDone", &session::configuration_done},
      {"setBreakpoints", &session::set_breakpoints},
      {"setFunctionBreakpoints", &session::set_function_breakpoints},
      {"setExceptionBreakpoints", &session::set_exception_breakpoints},
      {"threads", &session::threads},
      {"stackTrace", &session::stack_trace},
      {"scopes", &session::scopes},
      {"variables", &session::variables},
      {"setVariable", &session::set_variable},
      {"evaluate", &session::evaluate},
      {"exceptionInfo", &session::exception_info},
      {"pause", &session::pause},
      {"restart", &session::restart},
      {"terminate", &session::terminate},
      {"disconnect", &session::disconnect},
  };
  for (const auto& [name, fn] : handlers)
    if (command == name) return (this->*fn)(request);
  if (command == "continue") return step(request, motion::run);
  if (command == "next") return step(request, motion::next);
  if (command == "stepIn") return step(request, motion::step_in);
  if (command == "stepOut") return step(request, motion::step_out);
  if (command == "stepBack") return step_back(request, backwards::step);
  if (command == "reverseContinue") return step_back(request, backwards::to_breakpoint);
  out_.fail(request, "unknown request: " + command);
}

void session::initialize(const json& request) {
  if (initialized_) return out_.fail(request, "initialize was already sent");
  const json* args = member(request, "arguments");
  if (args) {
    const json* lines = member(*args, "linesStartAt1");
    const json* columns = member(*args, "columnsStartAt1");
    // A flag that is missing or no boolean leaves the default, counting from 1. As a second
    // initialize is refused, the bases cannot change later in the session.
    if (lines && lines->is_boolean()) lines_from_1_ = lines->get<bool>();
    if (columns && columns->is_boolean()) columns_from_1_ = columns->get<bool>();
  }
  initialized_ = true;
  // The default of true matches the initial stop_on_errors_, so both sides agree before the client
  // sends any exception filters.
  json filter = {{"filter", "error"},
                 {"label", "Errors"},
                 {"description", "Stop at an error, before its report is written"},
                 {"default", true}};
  out_.respond(request, {{"supportsConfigurationDoneRequest", true},
                         {"supportsFunctionBreakpoints", true},
                         {"supportsConditionalBreakpoints", true},
                         {"supportsHitConditionalBreakpoints", true},
                         {"supportsEvaluateForHovers", true},
                         {"exceptionBreakpointFilters", json::array({filter})},
                         {"supportsStepBack", true},
                         {"supportsSetVariable", true},
                         {"supportsRestartRequest", true},
                         {"supportsExceptionInfoRequest", true},
                         {"supportsTerminateRequest", true},
                         {"supportsSteppingGranularity", true}});
}

// Writes only to out and error, so a failed launch or restart leaves launch_ untouched. error must
// come in empty, since the argument readers take any text in it as a failure.
bool session::read_launch(const json& args, launch_args& out, std::string& error) const {
  auto text_arg = [&](const char* name, std::string& into) {
    const json* v = member(args, name);
    if (!v) return true;
    if (!v->is_string()) error = std::string("\"") + name + "\" must be a string";
    else into = v->get<std::string>();
    return error.empty();
  };
  auto flag_arg = [&](const char* name, bool& into) {
    const json* v = member(args, name);
    if (!v) return true;
    if (!v->is_boolean()) error = std::string("\"") + name + "\" must be true or false";
    else into = v->get<bool>();
    return error.empty();
  };
  std::string cwd, input, input_file;
  if (!args.is_object()) error = "launch needs its arguments";
  if (!error.empty() || !text_arg("program", out.program) || !text_arg("cwd", cwd) ||
      !text_arg("stdin", input) || !text_arg("stdinFile", input_file) || !flag_arg("lf", out.lf) ||
      !flag_arg("stopOnEntry", out.setup.stop_on_entry) || !flag_arg("noDebug", out.setup.no_debug))
    return false;
  if (out.program.empty()) return error = "launch needs \"program\": the path of the program file", false;
  // Presence counts, not content: two empty strings are refused as well, while a null counts as
  // not given.
  if (member(args, "stdin") && member(args, "stdinFile"))
    return error = "give \"stdin\" or \"stdinFile\", not both", false;
  if (const json* max = member(args, "maxStatements")) {
    if (!max->is_number_integer() || max->get<long long>() < 0)
      return error = "\"maxStatements\" must be a whole number, 0 or more", false;
    out.setup.max_statements = max->get<long long>();
  }
  // With cwd "/w", "a.txt" becomes "/w/a.txt" and "/b.txt" stays. Without cwd, a relative path is
  // left to the adapter's own working directory.
  auto resolved = [&](const std::string& path) {
    return cwd.empty() || std::filesystem::path(path).is_absolute()
               ? path
               : (std::filesystem::path(cwd) / path).string();
  };
  out.program = resolved(out.program);
  std::string why;
  if (!read_file(out.program, INPUT_LIMIT, out.setup.text, why))
    return error = "cannot read the program " + out.program + ": " + why, false;
  // Kept before the line ends are converted: the check is handed the file's own bytes together
  // with the lf option.
  out.file_bytes = out.setup.text;
  if (out.lf) out.setup.text = lf_as_crlf(out.setup.text);
  out.setup.input = input;
  if (!input_file.empty() && !read_file(resolved(input_file), INPUT_LIMIT, out.setup.input, why))
    return error = "cannot read the input file " + resolved(input_file) + ": " + why, false;
  return true;
}

// A refused launch leaves launched_ false, so the client may send another. The map is built from
// the loaded text, not the file's bytes, so that offsets from the run fall on the right lines.
void session::launch(const json& request) {
  if (launched_) return out_.fail(request, "launch was already sent");
  launch_args args;
  std::string error;
  const json* given = member(request, "arguments");
  if (!read_launch(given ? *given : json(), args, error)) return out_.fail(request, error);
  launch_ = std::move(args);
  map_ = text_map(loaded_text(launch_.setup.text));
  launched_ = true;
  out_.respond(request);
  const std::string& text = map_.text();
  // Given only where the text has no CR at all; a file with mixed line ends gets no hint.
  if (!launch_.lf && text.find('\n') != std::string::npos && text.find('\r') == std::string::npos)
    out_.console(
        "The program has LF line ends: morvel runs a word at a line's end on into the next line. "
        "Add \"lf\": true to run it as if its lines ended in CR LF.\n");
  send_check_findings();
  out_.event("initialized");
  // configurationDone may come before launch; whichever of the two comes second starts the run.
  if (configured_) start_run();
}

void session::configuration_done(const json& request) {
  if (configured_) return out_.fail(request, "configurationDone was already sent");
  configured_ = true;
  out_.respond(request);
  if (launched_) start_run();
}

// The runner starts with a copy of the breakpoint table, as table() returns by value; a later
// change to table_ does not reach that copy by itself.
void session::start_run() {
  run_ = std::make_unique<runner>(launch_.setup, map_, *this);
  run_->start(stop_on_errors_, table());
}

namespace {

struct findings {
  std::string path, text;
};

// Adds one line to the findings behind ctx, such as "p:3:5: warning: text [id]". A null message or
// id becomes empty text, and a severity other than error or warning reads as a note.
void add_finding(void* ctx, const morvel_finding* f) {
  auto* all = static_cast<findings*>(ctx);
  const char* severity = f->severity == MORVEL_SEVERITY_ERROR     ? "error"
                         : f->severity == MORVEL_SEVERITY_WARNING ? "warning"
                                                                  : "note";
  all->text += all->path + ":" + std::to_string(f->start.line) + ":" + std::to_string(f->start.column) +
               ": " + severity + ": " + (f->message ? f->message : "") + " [" + (f->id ? f->id : "") + "]\n";
}

}  // namespace

// What the learner's check finds, as a compiler would list it.
void session::send_check_findings() {
  findings all{launch_.program, ""};
  morvel_check_options options;
  morvel_check_options_init(&options);
  options.lf = launch_.lf;
  const std::string& bytes = launch_.file_bytes;
  if (morvel_check(bytes.data(), bytes.size(), &options, add_finding, &all) > 0) out_.console(all.text);
}

breakpoint_table session::table() const { return table_; }

json session::source() const {
  return {{"name", std::filesystem::path(launch_.program).filename().string()}, {"path", launch_.program}};
}

void session::output(std::string_view bytes) {
  out_.event("output", {{"category", "stdout"}, {"output", std::string(bytes)}});
}

void session::stopped(const stop_info& stop) {
  if (stop.replayed)
    out_.console("(back at step " + std::to_string(stop.step) + " of the run: the program had written " +
                 std::to_string(stop.output_bytes) + " bytes by then)\n");
  // The last frame gives the place. The offset is held to the text's length, and a stop without
  // frames is reported at offset 0, the first line.
  std::size_t at = stop.frames.empty() ? 0 : std::min(stop.frames.back().offset, map_.text().size());
  std::string line = "line " + std::to_string(client_line(map_.line_of(at)));
  json body = {{"reason", stop.reason}, {"threadId", 1}, {"allThreadsStopped", true}};
  body["description"] = "Stopped (" + stop.reason + ") at " + line;
  if (!stop.hit_ids.empty()) body["hitBreakpointIds"] = stop.hit_ids;
  if (stop.reason == "exception") {
    body["description"] = "Error at " + line + ": " + stop.error;
    body["text"] = stop.error;
  }
  out_.event("stopped", body);
}

void session::ended(int status) {
  out_.event("exited", {{"exitCode", status}});
  out_.event("terminated");
}

// Pausing a run that is already stopped succeeds and changes nothing. The response goes out before
// the runner is asked, so it precedes the stop this causes.
void session::pause(const json& request) {
  if (!run_ || run_->ended()) return out_.fail(request, "the program is not running");
  out_.respond(request);
  if (!run_->stopped()) run_->pause();
}

void session::restart(const json& request) {
  if (!launched_) return out_.fail(request, "restart before launch: nothing to restart");
  launch_args args;
  std::string error;
  const json* given = member(request, "arguments");
  const json* launch_given = given ? member(*given, "arguments") : nullptr;
  // Stands in when the client sends no new arguments. The program path is already resolved, so no
  // cwd is needed, and the file is read afresh. The input goes back as text, so an input file is
  // not read again.
  json previous = {{"program", launch_.program},
                   {"lf", launch_.lf},
                   {"stopOnEntry", launch_.setup.stop_on_entry},
                   {"noDebug", launch_.setup.no_debug},
                   {"maxStatements", launch_.setup.max_statements},
                   {"stdin", launch_.setup.input}};
  if (!read_launch(launch_given ? *launch_given : previous, args, error)) return out_.fail(request, error);
  // Only after the new arguments have been read, so a failed restart leaves the current run alone,
  // and before launch_ and map_ are replaced, since the old runner was given both.
  run_.reset();
  launch_ = std::move(args);
  map_ = text_map(loaded_text(launch_.setup.text));
  out_.respond(request);
  if (configured_) start_run();
}

void session::terminate(const json& request) {
  // Asked before the reset, which discards the runner that knows. launched_ stays set, so a
  // restart is still possible afterwards.
  bool was_running = run_ && !run_->ended();
  run_.reset();
  out_.respond(request);
  if (was_running) out_.event("terminated");
}

void session::disconnect(const json& request) {
  run_.reset();
  out_.respond(request);
  // Makes handle drop whatever follows and lets the reading loop see, through done(), that the
  // session is over.
  done_ = true;
}

}  // namespace dap
