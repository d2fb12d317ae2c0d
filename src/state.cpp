// The interpreter state's set-up, the interning of token texts, the host's
// streams and the events a host observes. Interning gives every text a
// small id once, so names compare as integers and the built-in, function
// and global of a name are found without a search.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interp.h"

namespace morvel {

#ifdef MORVEL_COUNT_TOKENS
namespace {
struct token_count_report {
  ~token_count_report() { std::fprintf(stderr, "tokens read: %llu\n", tokens_read); }
} report_at_exit;
}  // namespace
#endif

interp_state::interp_state(const morvel_io& io, run_config config) : io_(io), config_(std::move(config)) {
  static const volatile sig_atomic_t never = 0;
  watched_ = config_.max_statements > 0 || config_.observer;
  interrupt_ = config_.interrupt ? config_.interrupt : &never;
  levels_left = config_.max_nesting;
  intern("");  // id 0: the empty text, the name that never matches
  register_hosts();
}

// Host functions are found as the built-ins are, by the whole text of a name.
void interp_state::register_hosts() {
  for (std::size_t i = 0; i < config_.hosts.size(); ++i) {
    text_info& text = texts[intern(config_.hosts[i].name)];
    text.builtin = BUILTIN_COUNT + static_cast<int>(i);
    settle_calls(text);
  }
}

void interp_state::set_text(std::string_view bytes) {
  p_buf.reset(new char[PROG_BUF_SIZE]);
  load_bytes(p_buf.get(), bytes);
  prog = p_buf.get();
  reset_caches();
}

// One entry per position the cursor can take: the text and its terminator.
void interp_state::reset_caches() {
  caches_.prepare(std::strlen(p_buf.get()) + 1);
  token_entry_ = &no_entry_;
}

int interp_state::intern(std::string_view text) {
  if (auto found = text_ids.find(text); found != text_ids.end()) return found->second;
  int id = static_cast<int>(texts.size());
  const std::string& stored = text_store.emplace_back(text);
  text_ids.emplace(std::string_view(stored), id);
  texts.push_back(text_info{stored.c_str(), static_cast<int>(stored.size()), id, leading_int(stored.c_str()),
                            internal_func(stored.c_str()), -1, -1, 0, 0, nullptr, 0});
  if (stored.size() > NAME_SIZE - 1) {
    int name = intern(std::string_view(stored).substr(0, NAME_SIZE - 1));
    texts[id].name = name;
  }
  settle_calls(texts[id]);
  return id;
}

// What a name with this text calls, worked out once rather than at every
// read of a token: a built-in or host function that bears the whole text
// hides a function of the program that bears its name. A text interned
// before the function table is full is settled again after the pre-scan.
// The function's row takes the place of the value of leading digits, which
// a name has none of, so that a call's entry carries it.
void interp_state::settle_calls(text_info& text) {
  bool program_function = text.builtin == -1 && texts[text.name].first_func != -1;
  bool callable = text.builtin != -1 || program_function;
  text.calls = static_cast<uint8_t>((callable ? CALLABLE : 0) | (program_function ? PROGRAM_FUNCTION : 0));
  if (program_function) text.number = texts[text.name].first_func;
}

int interp_state::name_of(const char* s) { return texts[intern(s)].name; }

void interp_state::set_token(int id) {
  token = texts[id].str;
  token_id = id;
  token_entry_ = &no_entry_;
}

// ---- The host's streams ----

void interp_state::emit(const char* bytes, std::size_t count) {
  if (io_.write(io_.ctx, bytes, count) != 0) throw run_exit{MORVEL_EXIT_FAILURE};
}

// The run fails anyway, so a failed write of a report changes nothing.
void interp_state::emit_error(const char* bytes, std::size_t count) {
  if (config_.error_write) config_.error_write(config_.error_ctx, bytes, count);
  else io_.write(io_.ctx, bytes, count);
}

int interp_state::read_byte() {
  if (!io_.read_byte) return -1;
  int ch = io_.read_byte(io_.ctx);
  return ch >= 0 && ch <= 255 ? ch : -1;  // anything else is the end of input
}

// ---- Events ----

// As the error reporter counts: the carriage returns after the first
// character, up to and including the one at offset.
int interp_state::line_at(std::size_t offset) const {
  return static_cast<int>(std::upper_bound(line_ends_.begin(), line_ends_.end(), offset) -
                          line_ends_.begin());
}

void interp_state::notify(morvel_event& event) {
  if (!lines_ready_) {
    std::size_t length = std::strlen(p_buf.get());
    for (std::size_t i = 1; i < length; ++i)
      if (p_buf[i] == '\r') line_ends_.push_back(i);
    lines_ready_ = true;
  }
  event.line = line_at(event.offset);
  if (config_.observer(config_.observer_ctx, &event, view()) != 0 && event.kind != MORVEL_EVENT_ERROR)
    throw run_exit{MORVEL_EXIT_STOPPED};
}

// At every token the statement loop starts from (a statement, a block's
// braces, a lone `;`, an expression statement's `;`): the one place an
// endless program is sure to pass. The observer hears of statements only.
void interp_state::statement_step() {
  if (config_.max_statements && ++statements_ > config_.max_statements)
    throw run_exit{MORVEL_EXIT_WORK_LIMIT};
  if (config_.observer && tok != FINISHED && *token != '}' && *token != ';') {
    morvel_event event{};
    event.kind = MORVEL_EVENT_STATEMENT;
    event.offset = static_cast<std::size_t>(start_of_token() - p_buf.get());
    event.depth = functos;
    notify(event);
  }
}

}  // namespace morvel
