// Options may come before or after FILE; `--` ends them, and `--opt=VALUE`
// and `--opt VALUE` are the same.
#include "options.h"

#include <string_view>

namespace trace {
namespace {

// A positive decimal count that fits; false otherwise.
bool parse_count(std::string_view text, long long& count) {
  // At most 15 digits, so the largest value is 999999999999999 and the sum below cannot overflow a
  // long long. Leading zeros count towards the 15.
  if (text.empty() || text.size() > 15) return false;  // leaves room for the work bound
  // Written even when the text is then refused: "12x" leaves 12 behind, so a caller must not use
  // the count after false.
  count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  // Zero is refused because a `steps` of 0 stands for no bound.
  return count > 0;
}

class parser {
 public:
  parser(int argc, const char* const* argv, trace_options& options, std::string& error)
      : argc_(argc), argv_(argv), options_(options), error_(error) {}

  // The first argument that decides the outcome ends the walk: after `--help` or `--version`
  // nothing further is looked at, while a mistake before them is still reported.
  command parse() {
    bool files_only = false;
    for (at_ = 1; at_ < argc_; ++at_) {
      std::string_view arg = argv_[at_];
      // A lone `-` and an empty argument count as file names; testing for empty first keeps arg[0]
      // within the text.
      if (files_only || arg == "-" || arg.empty() || arg[0] != '-') {
        if (!add_file(arg)) return command::usage_error;
      } else if (arg == "--") {
        files_only = true;
      } else if (arg == "--help" || arg == "-h") {
        return command::help;
      } else if (arg == "--version") {
        return command::version;
      } else if (!option(arg)) {
        return command::usage_error;
      }
    }
    if (!saw_file_) {
      fail("no program file given");
      return command::usage_error;
    }
    // Asked only after the whole walk, so `--vars --check` and `--check --vars` are refused alike.
    if (options_.check && !refuse_trace_options()) return command::usage_error;
    return options_.check ? command::check : command::run;
  }

 private:
  bool option(std::string_view arg) {
    // Without a '=' find gives npos and the name is the whole argument; `--steps=5` gives
    // `--steps`.
    std::string_view name = arg.substr(0, arg.find('='));
    if (name == "--vars" || name == "--calls" || name == "--lf" || name == "--check") {
      // The sizes differ only when there is a '=', so even `--vars=` is refused.
      if (name.size() != arg.size()) return fail("option '" + std::string(name) + "' takes no value");
      (name == "--vars"    ? options_.vars
       : name == "--calls" ? options_.calls
       : name == "--lf"    ? options_.lf
                           : options_.check) = true;
      return true;
    }
    if (name == "--steps" || name == "--output") {
      std::string_view value;
      if (!take_value(arg, name, value)) return false;
      if (name == "--output") {
        // An empty name would read as no --output at all, which means standard error.
        if (value.empty()) return fail("option '--output' needs a file name");
        options_.output = value;
        return true;
      }
      if (!parse_count(value, options_.steps))
        return fail("option '--steps' needs a positive number, not '" + std::string(value) + "'");
      return true;
    }
    return fail("unknown option '" + std::string(arg) + "'");
  }

  // --check runs nothing, so an option about the run's trace means the
  // command line is not what its writer thinks.
  bool refuse_trace_options() {
    // Names the first in this fixed order, not the first on the command line. A nonzero `steps`
    // proves the option was given, since parse_count accepts no zero.
    const char* given = options_.vars              ? "--vars"
                        : options_.calls           ? "--calls"
                        : options_.steps           ? "--steps"
                        : !options_.output.empty() ? "--output"
                                                   : nullptr;
    if (!given) return true;
    return fail("option '" + std::string(given) + "' is about a trace: --check runs nothing");
  }

  bool take_value(std::string_view arg, std::string_view name, std::string_view& value) {
    if (name.size() < arg.size()) {
      // Skips the name and its '='. The value may be empty, as in `--steps=`; option() refuses
      // that for both of its callers' names.
      value = arg.substr(name.size() + 1);
      return true;
    }
    if (at_ + 1 == argc_) return fail("option '" + std::string(name) + "' needs a value");
    // Moves the index parse() loops on, so the value is not read again as an argument. It is taken
    // as it stands: `--output --vars` names a file `--vars`.
    value = argv_[++at_];
    return true;
  }

  bool add_file(std::string_view arg) {
    if (saw_file_)
      return fail("one program file expected, got '" + options_.file + "' and '" + std::string(arg) + "'");
    saw_file_ = true;
    options_.file = arg;
    return true;
  }

  // Returns false so that a caller can record the message and give up in one statement.
  bool fail(const std::string& message) {
    error_ = message;
    return false;
  }

  int argc_;
  const char* const* argv_;
  trace_options& options_;
  std::string& error_;
  int at_ = 1;
  // Kept apart from `options_.file`, which may be empty though a file argument was given.
  bool saw_file_ = false;
};

}  // namespace

// Fills `options` as it goes and resets nothing: pass a fresh one, and expect it half filled after
// a usage error.
command parse_command_line(int argc, const char* const* argv, trace_options& options, std::string& error) {
  return parser(argc, argv, options, error).parse();
}

const char* help_text() {
  return "Usage: morvel-trace [OPTIONS] FILE\n"
         "       morvel-trace --check [--lf] FILE\n"
         "Runs FILE as morvel does (the same standard output and exit status) and\n"
         "writes a line for each statement executed to standard error, after the\n"
         "findings of the learner's check, one line each.\n"
         "\n"
         "  --check         only check FILE: each finding in full on standard output,\n"
         "                  then the counts; nothing runs (exit status 1 for an error\n"
         "                  or a warning, 0 otherwise)\n"
         "  --vars          after each statement, the variables it changed\n"
         "  --calls         calls and returns only\n"
         "  --steps N       stop after N statements (exit status 3)\n"
         "  --lf            read bare LF line ends as CR LF\n"
         "  --output PATH   write the trace to PATH instead of standard error\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "Trace lines: LINE: INDENT TEXT, LINE as an editor counts it (from 1),\n"
         "two spaces of INDENT per call level below main.\n";
}

}  // namespace trace
