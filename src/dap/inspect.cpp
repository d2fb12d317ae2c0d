// Breakpoints, and what the client asks about a stop: the stack, the
// scopes, the variables, expressions. A reference names a frame or a scope
// of one stop only: it carries the stop's number, and a reference from an
// earlier stop is refused rather than read against the present one.
#include <filesystem>

#include "scopes.h"
#include "session.h"

namespace dap {
namespace {

// Answers the client's requests about breakpoints, about a stopped program and about moving it on.
// The handlers that need a stop first fill their own stop_info through require_stop, then turn a
// frame or variables reference into an index into it. Helpers that return false or null have
// already sent the failure, so the handler just returns and a request is not answered twice. The
// breakpoint handlers instead replace part of the session's state and pass it to the run if there
// is one. Frames are stored outermost first, so the last index is the innermost.
constexpr int GLOBALS = 255;  // in a reference's low byte; frames use 1..101

// A JSON null counts as missing. The pointer leads into the given object and is valid only while
// that object lives.
const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Missing and mistyped members both read as "", so callers cannot tell these from an empty string.
std::string text_member(const json& object, const char* name) {
  const json* v = member(object, name);
  return v && v->is_string() ? v->get<std::string>() : "";
}

long long number_member(const json& object, const char* name, long long otherwise) {
  const json* v = member(object, name);
  return v && v->is_number_integer() ? v->get<long long>() : otherwise;
}

// For generations from 0 up the tag lies in 1 to 4000000. The largest reference, 4000000 * 256 +
// 255 = 1024000255, therefore fits an int, and none is 0. Tags repeat after 4000000 stops.
int stop_tag(const stop_info& stop) { return stop.generation % 4000000 + 1; }
// The low byte is a frame's index plus 1, or GLOBALS: generation 6 and frame index 2 give 7 * 256
// + 3 = 1795.
int reference(const stop_info& stop, int low_byte) { return stop_tag(stop) * 256 + low_byte; }

// The frame (or GLOBALS) a reference names at this stop, or -1.
int referenced(const stop_info& stop, long long ref) {
  // Undoes reference(): 1795 / 256 is tag 7 and 1795 % 256 is 3, so index 2. A tag from another
  // stop gives -1 even where the low byte would fit a present frame.
  if (ref <= 0 || ref / 256 != stop_tag(stop)) return -1;
  int low = static_cast<int>(ref % 256);
  if (low == GLOBALS) return GLOBALS;
  return low >= 1 && low <= static_cast<int>(stop.frames.size()) ? low - 1 : -1;
}

std::string shown_value(const variable& v) {
  std::string s = std::to_string(v.value);
  // Only printable ASCII is shown as a character too: 65 reads "65 'A'" but 10 stays "10".
  if (v.is_char && v.value >= 32 && v.value < 127) s += std::string(" '") + static_cast<char>(v.value) + "'";
  return s;
}

// Entries a later one of the same name hides are shown, but marked: a
// declaration in a loop pushes a new entry at every pass.
std::vector<std::string> shown_names(const std::vector<variable>& vars) {
  // The result runs parallel to vars, and set_variable depends on that to turn a shown name back
  // into an index. Three entries named i become "i (hidden 1)", "i (hidden 2)" and "i".
  std::vector<std::string> names;
  for (std::size_t i = 0; i < vars.size(); ++i) {
    const std::string& name = vars[i].name;
    if (name.empty()) {
      names.push_back("(argument " + std::to_string(i + 1) + ")");
      continue;
    }
    int earlier = 0;
    bool hidden = false;
    for (std::size_t j = 0; j < vars.size(); ++j) {
      if (vars[j].name != name) continue;
      if (j < i) ++earlier;
      if (j > i) hidden = true;
    }
    names.push_back(hidden ? name + " (hidden " + std::to_string(earlier + 1) + ")" : name);
  }
  return names;
}

}  // namespace

// The absent or ended run is ruled out before stopped() is asked. On success the caller has the
// stop in its own object and can keep pointers into it while it answers.
bool session::require_stop(const json& request, stop_info& stop) {
  if (!run_ || run_->ended()) return out_.fail(request, "the program is not running"), false;
  if (!run_->stopped()) return out_.fail(request, "the program is running: pause it first"), false;
  stop = run_->stop();
  return true;
}

bool session::frame_of(const json& request, const stop_info& stop, int& frame) {
  const json* args = member(request, "arguments");
  const json* id = args ? member(*args, "frameId") : nullptr;
  // A request without a frameId means the innermost frame.
  frame = static_cast<int>(stop.frames.size()) - 1;
  if (!id) return true;
  int named = id->is_number_integer() ? referenced(stop, id->get<long long>()) : -1;
  // A globals reference is valid for variables but names no frame, so it is refused here.
  if (named < 0 || named == GLOBALS)
    return out_.fail(request, "no frame " + id->dump() + " at this stop (the program has run since)"), false;
  frame = named;
  return true;
}

// ---- Breakpoints ----

void session::set_breakpoints(const json& request) {
  if (!launched_) return out_.fail(request, "setBreakpoints before launch: the program is not known yet");
  const json* args = member(request, "arguments");
  const json* src = args ? member(*args, "source") : nullptr;
  std::string path = src ? text_member(*src, "path") : "";
  std::string name = src ? text_member(*src, "name") : "";
  // Without a path the file name alone decides whether the request is about the launched program.
  bool ours = path.empty() ? name == std::filesystem::path(launch_.program).filename().string()
                           : same_file(path, launch_.program);
  // Both forms of the request end up as one list of objects: a bare entry 5 in "lines" becomes
  // {"line": 5}, used only when there is no "breakpoints" array.
  std::vector<json> asked;
  if (const json* list = args ? member(*args, "breakpoints") : nullptr; list && list->is_array())
    for (const json& b : *list) asked.push_back(b);
  else if (const json* lines = args ? member(*args, "lines") : nullptr; lines && lines->is_array())
    for (const json& l : *lines) asked.push_back({{"line", l}});
  json answers = json::array();
  std::vector<breakpoint> placed;
  for (const json& b : asked) {
    json answer = {{"id", next_breakpoint_id_}, {"verified", false}, {"source", source()}};
    breakpoint bp;
    // Refused breakpoints use up an id as well, and function breakpoints draw on the same counter,
    // so an id stands for one answer only.
    bp.id = next_breakpoint_id_++;
    long long line = number_member(b, "line", 0) + (lines_from_1_ ? 0 : 1);
    std::string why;
    // The first test that fails puts its reason in why. parse_conditions does so itself, which is
    // why its branch is empty.
    if (!ours) {
      why = "not the program being debugged";
    } else if (line < 1) {
      why = "no line given";
    } else if (!parse_conditions(b, bp, why)) {
    } else if (int at = map_.statement_line_from(static_cast<int>(std::min<long long>(line, 1 << 30)));
               at == 0) {
      why = "no statement on line " + std::to_string(line) + " or after it";
    } else {
      bp.line = at;
      answer["verified"] = true;
      answer["line"] = client_line(at);
      if (at != line)
        answer["message"] =
            "line " + std::to_string(line) + " holds no statement: moved to line " + std::to_string(at);
      placed.push_back(std::move(bp));
    }
    if (!why.empty()) {
      answer["message"] = why;
      // A refused breakpoint still reports a line, held between 1 and 1 << 30 so that the
      // narrowing to int keeps its value.
      answer["line"] =
          client_line(static_cast<int>(std::max<long long>(1, std::min<long long>(line, 1 << 30))));
    }
    answers.push_back(answer);
  }
  // The request replaces the whole set, so an empty list clears it. A request about another file
  // must leave the program's breakpoints alone.
  if (ours) table_.lines = std::move(placed);
  if (run_) run_->set_breakpoints(table());
  out_.respond(request, {{"breakpoints", answers}});
}

bool session::parse_conditions(const json& b, breakpoint& bp, std::string& why) const {
  std::string condition = text_member(b, "condition");
  // A condition of only spaces and tabs counts as none rather than as a parse error.
  if (condition.find_first_not_of(" \t") != std::string::npos) {
    // Held through a shared_ptr because an expression can be moved but not copied; copies of the
    // breakpoint then share one parsed tree.
    auto parsed = std::make_shared<expression>(expression::parse(condition));
    if (!parsed->error().empty()) return why = "condition: " + parsed->error(), false;
    bp.condition = std::move(parsed);
  }
  // An empty hit condition succeeds as well, and a bad one fills why.
  return hit_condition::parse(text_member(b, "hitCondition"), bp.hits, why);
}

void session::set_function_breakpoints(const json& request) {
  if (!launched_)
    return out_.fail(request, "setFunctionBreakpoints before launch: the program is not known yet");
  const json* args = member(request, "arguments");
  const json* list = args ? member(*args, "breakpoints") : nullptr;
  json answers = json::array();
  std::vector<breakpoint> placed;
  if (list && list->is_array())
    for (const json& b : *list) {
      breakpoint bp;
      bp.id = next_breakpoint_id_++;
      // Folded as the interpreter folds names, so "Main" finds main; the failure message below
      // quotes the client's spelling instead.
      bp.function = folded_name(text_member(b, "name"));
      json answer = {{"id", bp.id}, {"verified", false}};
      std::string why;
      if (!map_.has_function(bp.function))
        why = "no function named \"" + text_member(b, "name") + "\" in the program";
      else if (parse_conditions(b, bp, why)) {
        answer["verified"] = true;
        placed.push_back(std::move(bp));
      }
      if (!why.empty()) answer["message"] = why;
      answers.push_back(answer);
    }
  // A missing or empty list removes all function breakpoints. Line breakpoints are untouched, but
  // the run is handed both sets together.
  table_.functions = std::move(placed);
  if (run_) run_->set_breakpoints(table());
  out_.respond(request, {{"breakpoints", answers}});
}

void session::set_exception_breakpoints(const json& request) {
  const json* args = member(request, "arguments");
  // Names from both lists are gathered in order, filters first, so that the answers line up with
  // them. An entry that is not text becomes "" to keep its place and is then refused.
  std::vector<std::string> filters;
  if (const json* list = args ? member(*args, "filters") : nullptr; list && list->is_array())
    for (const json& f : *list) filters.push_back(f.is_string() ? f.get<std::string>() : "");
  if (const json* list = args ? member(*args, "filterOptions") : nullptr; list && list->is_array())
    for (const json& f : *list) filters.push_back(text_member(f, "filterId"));
  json answers = json::array();
  // Each request states the full choice: leaving "error" out turns the stop off again.
  stop_on_errors_ = false;
  for (const std::string& f : filters) {
    if (f == "error") stop_on_errors_ = true;
    json answer = {{"verified", f == "error"}};
    if (f != "error") answer["message"] = "no exception filter \"" + f + "\": the one filter is \"error\"";
    answers.push_back(answer);
  }
  // A launch without debugging never stops on errors, though stop_on_errors_ still records what
  // the client chose.
  if (run_) run_->set_stop_on_errors(stop_on_errors_ && !launch_.setup.no_debug);
  out_.respond(request, {{"breakpoints", answers}});
}

// ---- A stop ----

void session::threads(const json& request) {
  // The program is presented as a single thread with id 1, and this is answered without a stop or
  // even a run.
  out_.respond(request, {{"threads", json::array({{{"id", 1}, {"name", "main"}}})}});
}

void session::stack_trace(const json& request) {
  stop_info stop;
  if (!require_stop(request, stop)) return;
  const json* args = member(request, "arguments");
  // A negative start counts as 0, and levels that are missing, 0 or negative mean all remaining
  // frames.
  long long start = args ? std::max(0LL, number_member(*args, "startFrame", 0)) : 0;
  long long levels = args ? number_member(*args, "levels", 0) : 0;
  json frames = json::array();
  int count = static_cast<int>(stop.frames.size());
  for (long long i = start; i < count && (levels <= 0 || i < start + levels); ++i) {
    // The client wants the innermost frame first. With 5 frames, start 1 and levels 2, i runs over
    // 1 and 2 and picks the stored frames 3 and 2.
    int f = count - 1 - static_cast<int>(i);
    // Held to the text's length so that the line and column lookups never get a position past its
    // end.
    std::size_t at = std::min(stop.frames[static_cast<std::size_t>(f)].offset, map_.text().size());
    // The id is built from the stored index f, not from the position i in the answer, because
    // referenced() looks it up in stop.frames.
    frames.push_back({{"id", reference(stop, f + 1)},
                      {"name", stop.frames[static_cast<std::size_t>(f)].name},
                      {"line", client_line(map_.line_of(at))},
                      {"column", client_column(map_.column_of(at))},
                      {"source", source()}});
  }
  // The total counts all frames, not just those sent, so a client that pages knows how many
  // remain.
  out_.respond(request, {{"stackFrames", frames}, {"totalFrames", count}});
}

void session::scopes(const json& request) {
  stop_info stop;
  int frame;
  if (!require_stop(request, stop) || !frame_of(request, stop, frame)) return;
  // The locals reference names the chosen frame, while the globals reference is the same whichever
  // frame was asked about.
  out_.respond(request, {{"scopes", json::array({{{"name", "Locals"},
                                                  {"presentationHint", "locals"},
                                                  {"variablesReference", reference(stop, frame + 1)},
                                                  {"expensive", false}},
                                                 {{"name", "Globals"},
                                                  {"variablesReference", reference(stop, GLOBALS)},
                                                  {"expensive", false}}})}});
}

// The variables a reference names, or nullptr (with a failed response).
const std::vector<variable>* session::container(const json& request, const stop_info& stop, int& frame) {
  // frame comes back as a frame index or as GLOBALS, which callers must test before indexing with
  // it. The returned vector belongs to stop and must not outlive it.
  const json* args = member(request, "arguments");
  const json* ref = args ? member(*args, "variablesReference") : nullptr;
  frame = ref && ref->is_number_integer() ? referenced(stop, ref->get<long long>()) : -1;
  if (frame < 0) {
    out_.fail(request, "no variables reference " + (ref ? ref->dump() : std::string("given")) +
                           " at this stop (the program has run since)");
    return nullptr;
  }
  return frame == GLOBALS ? &stop.globals : &stop.frames[static_cast<std::size_t>(frame)].locals;
}

void session::variables(const json& request) {
  stop_info stop;
  int frame;
  if (!require_stop(request, stop)) return;
  const std::vector<variable>* vars = container(request, stop, frame);
  if (!vars) return;
  std::vector<std::string> names = shown_names(*vars);
  json list = json::array();
  for (std::size_t i = 0; i < vars->size(); ++i) {
    const variable& v = (*vars)[i];
    json item = {{"name", names[i]},
                 {"value", shown_value(v)},
                 {"type", v.is_char ? "char" : "int"},
                 {"variablesReference", 0}};
    // Only an entry shown under its own name can be reached by an expression; a hidden entry or a
    // nameless argument would yield another variable or none.
    if (names[i] == v.name) item["evaluateName"] = v.name;
    list.push_back(item);
  }
  out_.respond(request, {{"variables", list}});
}

void session::set_variable(const json& request) {
  stop_info stop;
  int frame;
  if (!require_stop(request, stop)) return;
  const std::vector<variable>* vars = container(request, stop, frame);
  if (!vars) return;
  // container succeeded, so the arguments object is known to exist.
  const json& args = *member(request, "arguments");
  std::string name = text_member(args, "name"), text = text_member(args, "value");
  std::vector<std::string> names = shown_names(*vars);
  // Matched against the shown names, so "i (hidden 1)" sets that very entry and not the visible i.
  auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return out_.fail(request, "no variable \"" + name + "\" here");
  int index = static_cast<int>(found - names.begin());
  // Globals belong to no frame, so names in the new value are then looked up from the innermost
  // one.
  int scope_frame = frame == GLOBALS ? static_cast<int>(stop.frames.size()) - 1 : frame;
  std::string why;
  // The new value may be a whole expression, such as n + 1, and is computed before anything is
  // changed; an error leaves the variable as it was.
  auto value = expression::parse(text).evaluate(stop_scope(stop, scope_frame, map_), &why);
  if (!value) return out_.fail(request, "cannot set " + name + " to \"" + text + "\": " + why);
  if (!run_->set_value(frame == GLOBALS, frame, index, *value))
    return out_.fail(request, "the variable could not be set");
  // The stop held here was taken before the change, so the answer is made from a copy carrying the
  // new value.
  variable changed = (*vars)[static_cast<std::size_t>(index)];
  changed.value = *value;
  out_.respond(request, {{"value", shown_value(changed)},
                         {"type", changed.is_char ? "char" : "int"},
                         {"variablesReference", 0}});
}

void session::evaluate(const json& request) {
  stop_info stop;
  int frame;
  if (!require_stop(request, stop) || !frame_of(request, stop, frame)) return;
  const json* args = member(request, "arguments");
  // A missing expression is parsed as empty text and fails with the parser's own message.
  std::string text = args ? text_member(*args, "expression") : "";
  std::string why;
  auto value = expression::parse(text).evaluate(stop_scope(stop, frame, map_), &why);
  if (!value) return out_.fail(request, why);
  out_.respond(request, {{"result", std::to_string(*value)}, {"type", "int"}, {"variablesReference", 0}});
}

void session::exception_info(const json& request) {
  stop_info stop;
  if (!require_stop(request, stop)) return;
  // A stop for another reason, such as a breakpoint, has no error to describe.
  if (stop.reason != "exception") return out_.fail(request, "the program is not stopped at an error");
  out_.respond(request, {{"exceptionId", "error"},
                         {"description", stop.error},
                         {"breakMode", "always"},
                         {"details", {{"message", stop.error}, {"typeName", "error"}}}});
}

// ---- Running ----

void session::step(const json& request, motion how) {
  stop_info stop;
  if (!require_stop(request, stop)) return;
  const json* args = member(request, "arguments");
  bool by_line = args && text_member(*args, "granularity") == "line";
  // The response goes out before the run resumes, so messages about where it stops next cannot
  // overtake it.
  if (how == motion::run) out_.respond(request, {{"allThreadsContinued", true}});
  else out_.respond(request);
  run_->resume(how, by_line);
}

void session::step_back(const json& request, backwards how) {
  stop_info stop;
  if (!require_stop(request, stop)) return;
  const json* args = member(request, "arguments");
  bool by_line = args && text_member(*args, "granularity") == "line";
  // Answered before the run moves, for the same reason as in step.
  out_.respond(request);
  run_->go_back(how, by_line);
}

}  // namespace dap
