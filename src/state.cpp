// The interpreter state's set-up, and the interning of token texts: every
// text gets a small id once, so names compare as integers and the built-in,
// function and global of a name are found without a search.
#include <cstdlib>
#include <cstring>
#include <new>

#include "morvel.h"

namespace morvel {

namespace {

template <typename T>
T* zeroed_table(std::size_t entries) {
  // calloc: pages of a large table are only touched where it is used.
  return static_cast<T*>(std::calloc(entries, sizeof(T)));
}

}  // namespace

interp_state::interp_state(std::istream& input, std::ostream& output, const run_options& opts)
    : in(input), out(output), options(opts) {
  intern("");  // id 0: the empty text, the name that never matches
}

// One entry per position the cursor can take: the text and its terminator.
void interp_state::prepare_caches() {
  if constexpr (!CACHES) return;
  std::size_t positions = std::strlen(p_buf.get()) + 1;
  token_cache = zeroed_table<token_entry>(positions);
  eob_cache = zeroed_table<scan_end>(positions);
  increment_cache = zeroed_table<scan_end>(positions);
  paren_cache = zeroed_table<uint16_t>(positions);
  if (!token_cache || !eob_cache || !increment_cache || !paren_cache) throw std::bad_alloc();
}

void interp_state::set_text(std::string_view bytes) {
  p_buf.reset(new char[PROG_BUF_SIZE]);
  load_bytes(p_buf.get(), bytes);
  prog = p_buf.get();
  prepare_caches();
}

interp_state::~interp_state() {
  std::free(token_cache);
  std::free(eob_cache);
  std::free(increment_cache);
  std::free(paren_cache);
}

int interp_state::intern(std::string_view text) {
  if (auto found = text_ids.find(text); found != text_ids.end()) return found->second;
  int id = static_cast<int>(texts.size());
  const std::string& stored = text_store.emplace_back(text);
  text_ids.emplace(std::string_view(stored), id);
  texts.push_back(text_info{stored.c_str(), static_cast<int>(stored.size()), id, leading_int(stored.c_str()),
                            internal_func(stored.c_str()), -1, -1, 0, 0, nullptr});
  if (stored.size() > NAME_SIZE - 1) {
    int name = intern(std::string_view(stored).substr(0, NAME_SIZE - 1));
    texts[id].name = name;
  }
  return id;
}

int interp_state::name_of(const char* s) { return texts[intern(s)].name; }

void interp_state::set_token(int id) {
  token = texts[id].str;
  token_id = id;
}

}  // namespace morvel
