// The checking build's proof of the cache contract (caches.h): with
// MORVEL_VERIFY_CACHES every hit is worked out again the uncached way, on
// a copy of the token state, and the run aborts where the two differ. A
// hit never changes what it verifies: the state is restored afterwards.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp.h"

namespace morvel {

namespace {

[[noreturn]] void cache_differs(const char* which, std::ptrdiff_t position) {
  std::fprintf(stderr, "morvel: cache check failed: %s at offset %td\n", which, position);
  std::abort();
}

}  // namespace

// The token state that a recomputation moves, put back when it ends.
struct interp_state::saved_tokens {
  explicit saved_tokens(interp_state& s)
      : state(s),
        prog(s.prog),
        token(s.token),
        token_id(s.token_id),
        token_type(s.token_type),
        tok(s.tok),
        entry(s.token_entry_) {
    std::memcpy(buf, s.token_buf, sizeof buf);
  }
  ~saved_tokens() {
    state.prog = prog;
    state.token = token;
    state.token_id = token_id;
    state.token_type = token_type;
    state.tok = tok;
    state.token_entry_ = entry;
    std::memcpy(state.token_buf, buf, sizeof buf);
  }
  saved_tokens(const saved_tokens&) = delete;
  saved_tokens& operator=(const saved_tokens&) = delete;
  interp_state& state;
  char* prog;
  const char* token;
  int token_id;
  uint8_t token_type, tok;
  position_entry* entry;
  char buf[TOKEN_SIZE];
};

// A token entry read again from the text: every field as read_token
// stores it.
void interp_state::verify_entry(position_entry* entry) {
  saved_tokens saved(*this);
  position_entry kept = *entry;
  prog = text_at(entry);
  read_token();
  const position_entry& e = *entry;
  bool same = kept.next == e.next && kept.str == e.str && kept.number == e.number && kept.text == e.text &&
              kept.name == e.name && kept.back == e.back && kept.type == e.type && kept.tok == e.tok &&
              kept.first == e.first && kept.flags == e.flags && kept.statement == e.statement;
  if (!same) cache_differs("token entry", position_of(entry));
}

// A pass over tokens read again, uncached, from where it starts: `last`
// is where the cached pass says its last token starts, or (for a `for`
// increment) where it leaves the cursor.
void interp_state::verify_pass(const char* start, const char* expected, char open, char close,
                               bool ends_past) {
  saved_tokens saved(*this);
  prog = const_cast<char*>(start);
  if (open == '{') get_token();  // find_eob takes its first token to be the `{`
  char* last = pass_to_depth_zero(open, close);
  if ((ends_past ? prog : last) != expected) cache_differs("scan end", start - p_buf.get());
}

// skip_past_paren's raw pass, read again.
void interp_state::verify_paren(const char* start, const char* expected) {
  if (past_paren(start) != expected) cache_differs("parenthesis end", start - p_buf.get());
}

// A name's slot found again by the search.
void interp_state::verify_slot(int name, const var_type* slot) {
  if (search_slot(name) != slot) cache_differs("name's variable", 0);
}

// A level returns having read the token after its expression: the caller
// takes its cursor from that token's entry (levels_word).
void interp_state::verify_level_end(const cursor& c) {
  if (c.next != c.cur->next) cache_differs("a level's last token", position_of(c.cur));
}

// A parameter list read again from the text: the names and where the
// body starts.
void interp_state::verify_params(const func_type& func) {
  saved_tokens saved(*this);
  const param_list& list = func.params;
  prog = const_cast<char*>(func.loc);
  int count = 0;
  bool same = true;
  do {
    get_token();
    if (*token == ')') break;
    get_token();
    same = same && count < list.count && list.names[count] == texts[token_id].name;
    ++count;
    get_token();
  } while (*token == ',');
  std::ptrdiff_t body = prog - p_buf.get();
  if (!same || count != list.count || body != list.body)
    cache_differs("parameter list", func.loc - p_buf.get());
}

}  // namespace morvel
