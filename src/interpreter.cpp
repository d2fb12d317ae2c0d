// The driver, the pre-scan, the statement interpreter, function calls and
// the variable store. Control flow is done by moving the cursor: loops jump
// back to remembered text positions, calls save and restore the cursor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "big_stack.h"
#include "interp.h"

namespace morvel {

// ---- Loading ----

// The loader stores every byte read, the end-of-file result included, up to
// PROG_BUF_SIZE bytes; the terminator then overwrites a Ctrl-Z just before
// the last stored byte, or else the last stored byte.
namespace {

// p holds the first n bytes of the file, n at most PROG_BUF_SIZE.
void terminate_text(char* p, std::size_t n) {
  std::size_t stored = n;
  if (n < PROG_BUF_SIZE) p[stored++] = static_cast<char>(EOF);
  if (stored >= 2 && p[stored - 2] == 0x1A) p[stored - 2] = 0;
  else p[stored - 1] = 0;
}

}  // namespace

void load_bytes(char* p, std::string_view bytes) {
  std::size_t n = bytes.size() < PROG_BUF_SIZE ? bytes.size() : PROG_BUF_SIZE;
  if (n) std::memcpy(p, bytes.data(), n);  // an empty view may have no data at all
  terminate_text(p, n);
}

// ---- Driver ----

int interp_state::execute() {
  try {
    prescan();
    // Whether a function bears a name is known from here: every text
    // settles what its name calls, and every token is read anew.
    for (text_info& text : texts) settle_calls(text);
    reset_caches();
    const char* loc = find_func("main");
    if (!loc) {
      static constexpr char no_main[] = "main() not found.\n";
      emit_error(no_main, sizeof no_main - 1);
      return MORVEL_EXIT_FAILURE;
    }
    // main's own parameter list is read as the argument list of this call.
    prog = const_cast<char*>(loc) - 1;
    set_token(intern("main"));
    call();
    return MORVEL_EXIT_OK;
  } catch (const run_exit& e) {
    return e.status;
  }
}

int run_text(std::string_view text, const morvel_io& io, run_config config) {
  auto state = std::make_unique<interp_state>(io, std::move(config));
  state->set_text(text);
  return run_with_big_stack([&](std::uintptr_t stack_floor) {
    state->stack_floor = stack_floor;
    return state->execute();
  });
}

// ---- Pre-scan ----

void interp_state::prescan() {
  char* start = prog;
  int brace = 0;
  func_index = 0;
  do {
    while (brace) {  // skip a function body
      next_token_passing();
      if (*token == '{') ++brace;
      if (*token == '}') --brace;
      if (tok == FINISHED) break;
    }
    char* declaration = prog;
    get_token();
    if (tok == CHAR || tok == INT) {
      int datatype = tok;
      get_token();
      if (token_type == IDENTIFIER) {
        char name_text[NAME_SIZE];
        copy_name(name_text, token);
        int name = texts[token_id].name;
        get_token();
        if (*token != '(') {
          prog = declaration;
          decl_global();
        } else {
          decl_func(datatype, name, name_text);
        }
      }
    } else if (*token == '{') {
      ++brace;
    }
    if (stuck()) ++prog;
  } while (tok != FINISHED);
  prog = start;
}

void interp_state::decl_global() {
  get_token();
  int vartype = tok;
  do {
    if (gvar_index == GLOBAL_VAR_SLOTS) sntx_err(TOO_MANY_GVARS);
    var_type& v = global_vars[gvar_index];
    v.v_type = vartype;
    v.value = 0;
    get_token();
    copy_name(v.var_name, token);
    v.name = texts[token_id].name;
    if (texts[v.name].first_global == -1) texts[v.name].first_global = gvar_index;
    scope_changed();
    get_token();
    ++gvar_index;
  } while (*token == ',');
  if (*token != ';') sntx_err(SEMI_EXPECTED);
}

// Registers the function whose `(` was just read; the first entry of a
// name is the one calls find.
void interp_state::decl_func(int datatype, int name, const char* name_text) {
  if (func_index == FUNC_TABLE_SLOTS) sntx_err(TOO_MANY_FUNCS);
  if (texts[name].first_func == -1) texts[name].first_func = func_index;
  func_type& f = func_table[func_index++];
  copy_name(f.func_name, name_text);
  f.ret_type = datatype;
  f.loc = prog;
  f.name = name;
  skip_past_paren();
}

const char* interp_state::find_func(const char* name) {
  int first = texts[name_of(name)].first_func;
  return first == -1 ? nullptr : func_table[first].loc;
}

// ---- Statements ----

// Whether a then-part that opens with `return` runs without a statement
// loop of its own (enters_return): natively, where a frame saved counts
// most; under WebAssembly the statement loop's frame, held at every level
// of a program's nesting, must not change. MORVEL_RETURN keeps func_ret in
// line in the statement loop natively, where return_in_full calls it too.
#ifdef __EMSCRIPTEN__
constexpr bool RETURN_IN_LOOP = false;
#define MORVEL_RETURN
#else
constexpr bool RETURN_IN_LOOP = true;
#define MORVEL_RETURN MORVEL_LEVEL
#endif

void interp_state::interp_block() { hand_back_block(unpack(interp_block_from(pack(read_on())))); }

// interp_block whose first token is already read on c. The statement loop
// reads on the cursor and hands it back to the statements that read the
// state. A `continue` goes on with the token on c (read next unless
// read_next says it is already the next statement's); a `break` means the
// statement left the state current, and the cursor is taken from it again.
// A block that ends on the cursor hands it to its caller, not back to the
// state: a loop's next pass, the statements after an `if` and the call a
// body returns to read on from it, or from a place of their own.
cursor_word interp_state::interp_block_from(cursor_word at) {
  cursor c = unpack(at);
  enter_level_frame(*this, c.next);
  cursor left = statements_from(c);
  leave_level(*this);
  return pack(left);
}

// The state as the block would have left it: the token after it handed
// back, or after a return's expression put back.
void interp_state::hand_back_block(const cursor& left) {
  if (left.cur) hand_back(left);
}

// interp_block_from's statements, its level counted.
inline cursor interp_state::statements_from(cursor c) {
  bool block = false;
  for (bool read_next = false;;) {
    if (read_next) read(c);
    read_next = true;
    if (watched_) {
      hand_back(c);
      statement_step();
    }
    switch (c.cur->statement & STATEMENT_KINDS) {  // every value a case: no range test
      case EXPRESSION_STATEMENT: {
        // From the name just read. In a block, the `;` read again would be
        // a statement that does nothing: unless it is counted or observed,
        // the next read starts past it.
        int value = 0;
        c = unpack(eval_exp0(pack(c), value));
        if (block && !watched_ && c.cur->statement == EMPTY_STATEMENT) continue;
        put_back(c);
        if (*token != ';') sntx_err(SEMI_EXPECTED);
        break;
      }
      case OPEN_BRACE:
        block = true;  // a nested bare `{` does not open a level of its own
        continue;
      case CLOSE_BRACE: return c;
      case EMPTY_STATEMENT:
        if (!block) return c;  // a statement that does nothing
        continue;
      case IF_STATEMENT:
        if (exec_if(c, block)) {
          // Put back and read again, the token would be the same.
          if (block && (c.cur->flags & REREADS)) {
            read_next = false;
            continue;
          }
          put_back(c);
          break;
        }
        if (!c.cur) break;  // the part that ran left the state
        if (block) continue;
        return c;
      case WHILE_STATEMENT: exec_while(c, block); break;
      case RETURN_STATEMENT: return unpack(func_ret(pack(c)));
      case OTHER_STATEMENT:
        // An `else` after a then-part that ran: find_eob from after it
        // replaces the token, so the cursor is not handed back first,
        // unless the statement is counted or observed.
        if (c.cur->tok == ELSE && !watched_) {
          if (block && pass_else(c)) {
            read_next = false;
            continue;
          }
          prog = text_at(c.next);
          find_eob();
          break;
        }
        hand_back(c);
        other_statement(block);
    }
    if (tok == FINISHED || !block) return {nullptr, nullptr};
    c = take_cursor();
  }
}

// The statements that start from the state.
void interp_state::other_statement(bool block) {
  switch (tok) {
    case CHAR:
    case INT:
      putback();
      decl_local();
      break;
    case ELSE: find_eob(); break;
    case DO: exec_do(); break;
    case FOR: exec_for(); break;
    case END: throw run_exit{MORVEL_EXIT_OK};
    default:
      if (block && stuck()) ++prog;
      break;
  }
}

// True when the condition was false and no `else` follows: then the token
// after the statement is read on c, not put back, the state not up to date.
// False where a part ran: c is where it left off (interp_block_from).
inline bool interp_state::exec_if(cursor& c, bool block) {
  int cond = 0;
  bool kept = expression_after(c, cond);
  if (cond) {
    if (kept && enters_return(c)) {
      c = unpack(then_return(pack(c), block));
      return false;
    }
    c = unpack(interp_block_from(pack(kept ? c : read_on())));
    return false;
  }
  // The `{` put back: find_eob reads it again.
  c = past_block(kept ? position_of(c.next) - c.cur->back : prog - p_buf.get());
  if (c.cur->tok != ELSE) return true;
  c = unpack(interp_block_from(pack(cursor_at(c.next))));
  return false;
}

// A then-part `{ return ...`, its `return` cached, where statements are
// neither counted nor observed: its own loop would only read the `{`, then
// run the `return` and end. The `if` runs it instead, in the loop that read
// the `if`: the then-part's level is counted here, where interp_block_from
// would count it, and the `return` is read on c.
inline bool interp_state::enters_return(cursor& c) {
  if (!CACHES || !RETURN_IN_LOOP) return false;
  position_entry* first = c.next;  // its fields are zero until it is read
  if (first->statement != RETURN_STATEMENT || c.cur->statement != OPEN_BRACE || watched_) return false;
  if (!read_cached(c)) return false;
  enter_level(*this, first);
  return true;
}

// The then-part's `return`, read on c, and its level given back. A lone
// operand, as the usual `return n;`, is read here as func_ret would read it
// flat; any other expression by func_ret, from the `return` again, in a
// frame of its own (return_in_full), which holds what the levels need: a
// cached read and a flat reading that fails change nothing. An operand
// alone needs few registers: this frame saves none.
cursor_word interp_state::then_return(cursor_word at, bool block) {
  cursor c = unpack(at);
  int value = 0;
  if (!read_cached(c) || (c.cur->flags & NO_EXPRESSION) || !lone_operand(c, value))
    return return_in_full(at, block);
  ret_value = value;
  leave_level(*this);
  if (c.cur->flags & REREADS) return pack(after_return(c, block));
  put_back(c);  // as expression_after leaves it
  return pack(cursor{nullptr, nullptr});
}

cursor_word interp_state::return_in_full(cursor_word at, bool block) {
  if constexpr (!RETURN_IN_LOOP) return at;  // never called: func_ret keeps the loop its one caller
  cursor c = unpack(func_ret(at));
  leave_level(*this);
  return pack(c.cur ? after_return({c.cur, c.cur->next}, block) : c);
}

// Where the loop that read the `if` goes on after a then-part's `return`,
// c holding the token after its expression: that token read again. In a
// block, where statements are neither counted nor observed, a `;` read
// again would be a statement that does nothing: the next read starts past
// it.
cursor interp_state::after_return(const cursor& c, bool block) const {
  return block && c.cur->statement == EMPTY_STATEMENT ? c : rereading(c);
}

// Repeats through the enclosing statement loop, which reads `while` again.
// In a block, and unless the statements are counted or observed, that loop
// would only read the keyword again and come back here: the next pass
// starts here at once.
void interp_state::exec_while(cursor keyword, bool block) {
  char* top = start_of(keyword);
  for (;;) {
    int cond = 0;
    cursor c = keyword;
    bool kept = expression_after(c, cond);
    if (!cond) {
      if (kept) prog = start_of(c);  // find_eob reads the `{` again
      find_eob();
      return;
    }
    cursor left = unpack(interp_block_from(pack(kept ? c : read_on())));
    poll_interrupt();
    prog = top;
    // A block that left off on its cursor did not end the text. The next
    // pass reads on cursors, or from the state once it is brought up to
    // date; the enclosing loop reads the token.
    if (block && !watched_ && (left.cur || tok != FINISHED)) continue;
    if (left.cur) take_token(*left.cur);
    return;
  }
}

void interp_state::exec_do() {
  int cond = 0;
  char* top = start_of_token();  // where reading `do` again ends here
  interp_block();
  get_token();
  if (tok != WHILE) sntx_err(WHILE_EXPECTED);
  eval_exp(cond);
  poll_interrupt();
  if (cond) prog = top;
}

// A `for` header's first or second clause, from the entry `at`: an
// expression, its `;` checked and passed. Returns the entry after the `;`,
// where the loop passes over tokens or reads the body: the state's token is
// not brought up to date. In line: the loop runs it at every pass.
inline position_entry* interp_state::for_clause(position_entry* at, int& value) {
  cursor c{token_entry_, at};
  if (expression_after(c, value)) {
    if (c.cur->first == ';') return c.next;
    put_back(c);
  }
  if (*token != ';') sntx_err(SEMI_EXPECTED);
  if (*prog) ++prog;
  return entry_at_prog();
}

// Over a `for` increment from the entry `at`, to just past the `)` that
// closes the header; returns the entry there. Only that entry matters: what
// runs next (the body or find_eob) reads a token before it looks at one.
// So a cached pass is a jump.
inline position_entry* interp_state::pass_increment(position_entry* at) {
  scan_entry* entry = caches_.scan_at(position_of(at));
  if (entry && entry->increment) {
    position_entry* past = caches_.at(entry->increment - 1);
    if constexpr (VERIFY_CACHES) verify_pass(text_at(at), text_at(past), '(', ')', true);
    return past;
  }
  prog = text_at(at);
  pass_to_depth_zero('(', ')');
  if (entry) entry->increment = static_cast<scan_end>(prog - p_buf.get() + 1);
  return entry_at_prog();
}

// The loop holds its places as entries: the condition, the increment and
// the body are read on cursors from there, and the state is brought to a
// place only where a scan or an error report reads it.
void interp_state::exec_for() {
  int value = 0;
  get_token();  // the `(`, unchecked
  position_entry* condition = for_clause(entry_at_prog(), value);
  for (;;) {
    int cond = 0;
    position_entry* increment = for_clause(condition, cond);
    position_entry* body = pass_increment(increment);
    if (!cond) {
      prog = text_at(body);
      find_eob();
      return;
    }
    // Where the body left off does not matter: the increment is read on a
    // cursor from its own entry.
    interp_block_from(pack(cursor_at(body)));
    poll_interrupt();
    // The increment's end does not matter: the condition is read next.
    value = 0;
    cursor c{token_entry_, increment};
    expression_from(c, value);
  }
}

// The `}` entry of the block whose `{` starts at brace, from its cached
// find_eob, with a token read after it; null where the scan is not cached
// or nothing was read after the `}`.
position_entry* interp_state::cached_block_end(std::ptrdiff_t brace) {
  if constexpr (!CACHES) return nullptr;
  const scan_entry* scan = caches_.scan_at(brace);
  if (!scan->eob) return nullptr;
  position_entry* last = caches_.at(scan->eob - 1);
  if (!last->next) return nullptr;
  if constexpr (VERIFY_CACHES) {
    verify_pass(p_buf.get() + brace, text_at(last), '{', '}', false);
    verify_entry(last);
  }
  return last;
}

// find_eob from where the `{` starts, then the token after the block read
// on a cursor. A cached scan leaves the `}` unread: nothing reads it before
// the cursor's token replaces it, so the cursor is taken straight from the
// `}`'s entry.
cursor interp_state::past_block(std::ptrdiff_t brace) {
  if (position_entry* last = cached_block_end(brace)) return cursor_at(last->next);
  prog = p_buf.get() + brace;
  find_eob();
  return read_on();
}

// In a block, an `else` read on c after a then-part that ran, passed by
// the cached find_eob from after it: c holds the token after the `}`
// read, as find_eob and the loop's next read would leave it. False, with
// nothing changed, where that scan is not cached or ran to the end of the
// text (the loop then ends on the state find_eob leaves).
inline bool interp_state::pass_else(cursor& c) {
  position_entry* last = cached_block_end(position_of(c.next));
  if (!last || last->tok == FINISHED) return false;
  c = cursor_at(last->next);
  return true;
}

// The first token is taken to be the `{` and is not checked.
void interp_state::find_eob() {
  if (replay_scan(&scan_entry::eob)) return;
  char* start = prog;
  get_token();
  remember_scan(&scan_entry::eob, start, pass_to_depth_zero('{', '}'));
}

// ---- Function calls ----

void interp_state::call() {
  int f = name_info(token_id).first_func;
  if (f == -1) sntx_err(FUNC_UNDEF);
  call_function(func_table[f], entry_at_prog());
}

// run_function where the list is read, an entry may not fit, or an
// observer hears of the call.
void interp_state::run_function_in_full(const func_type& func, const int* args, int count,
                                        position_entry* resume) {
  int f = static_cast<int>(&func - func_table);
  int frame_base = lvartos;
  char* return_to = text_at(resume);
  prog = return_to;  // where a frame that does not fit is reported
  position_entry* body;
  const param_list& list = func.params;
  if (frame_fits(list, count)) {
    // Nothing can fail: each entry is written once, named as get_params
    // would name it.
    if constexpr (VERIFY_CACHES) verify_params(func);
    func_push(frame_base);
    call_func[functos - 1] = f;
    body = name_frame<true>(list, args, count);
  } else {
    push_args(args, count);
    func_push(frame_base);
    call_func[functos - 1] = f;
    prog = const_cast<char*>(func.loc);
    body = get_params(func_table[f].params, frame_base);  // the list is filled: the table's own record
  }
  if (config_.observer) report_call(f, return_to);
  hand_back_block(unpack(interp_block_from(pack(cursor_at(body)))));
  if (config_.observer) report_return();
  if (CACHES && !watched_ && opens_with_return(list)) func_table[f].params.runs = RUNS_RETURN;
  prog = return_to;
  lvartos = func_pop();
}

// Whether a known list's body opens with `{ return`, both tokens read and
// cached: what the text there reads as, fixed once the pre-scan's reset
// is past.
bool interp_state::opens_with_return(const param_list& list) const {
  if (list.count > ARG_SLOTS) return false;  // not known
  const position_entry* brace = caches_.at(list.body);
  const position_entry* first = brace->next;
  return first && brace->statement == OPEN_BRACE && first->next && first->statement == RETURN_STATEMENT;
}

// The arguments are the frame's entries, the first one on top.
void interp_state::report_call(int f, const char* call_site) {
  int args[ARG_SLOTS];
  int count = 0;
  for (int i = lvartos - 1; i >= call_stack[functos - 1] && count < ARG_SLOTS; --i)
    args[count++] = local_var_stack[i].value;
  morvel_event event{};
  event.kind = MORVEL_EVENT_CALL;
  event.offset = static_cast<std::size_t>(call_site - p_buf.get());
  event.depth = functos;
  event.name = func_table[f].func_name;
  event.args = args;
  event.arg_count = count;
  notify(event);
}

void interp_state::report_return() {
  morvel_event event{};
  event.kind = MORVEL_EVENT_RETURN;
  event.offset = static_cast<std::size_t>(prog - p_buf.get());
  event.depth = functos;
  event.name = func_table[call_func[functos - 1]].func_name;
  event.value = ret_value;
  notify(event);
}

// The arguments as the frame's entries, the first one on top, unnamed:
// get_params names them. Only a name's first characters are ever read, so
// the rest of each record is left as it is.
void interp_state::push_args(const int* args, int count) {
  while (count > 0) {
    if (lvartos >= LOCAL_VAR_SLOTS) sntx_err(TOO_MANY_LVARS);
    var_type& v = local_var_stack[lvartos++];
    v.var_name[0] = 0;
    v.v_type = ARG;
    v.value = args[--count];
    v.name = 0;  // matches no name: what names resolve to is unchanged
  }
}

// The running call's list, its frame from frame_base up. Returns the
// entry of the cursor it leaves, where the body starts.
position_entry* interp_state::get_params(param_list& list, int frame_base) {
  read_params(list, frame_base);
  return entry_at_prog();
}

// get_params from the text, remembering a list read without an error.
void interp_state::read_params(param_list& list, int frame_base) {
  int count = 0;
  int i = lvartos - 1;
  do {
    get_token();
    if (*token == ')') break;
    if (tok != INT && tok != CHAR) sntx_err(TYPE_EXPECTED);
    get_token();
    // Fewer arguments than parameters: never name the caller's entries.
    if (i < frame_base) sntx_err(PARAM_ERR);
    copy_name(local_var_stack[i].var_name, token);
    local_var_stack[i].name = texts[token_id].name;
    ++texts[local_var_stack[i].name].local_uses;
    scope_changed();
    if (count < ARG_SLOTS) list.names[count] = local_var_stack[i].name;
    ++count;
    get_token();
    --i;
  } while (*token == ',');
  if (*token != ')') sntx_err(PAREN_EXPECTED);
  // Every entry a list names was a pushed argument, so count <= ARG_SLOTS.
  // A list that names an entry with the empty name (a parameter's name
  // lost after a comment) is read every time: the empty name resolves to
  // nothing, so name_frame would have no slot to set for it.
  if (!CACHES || count > ARG_SLOTS || std::count(list.names, list.names + count, 0)) return;
  list.count = count;
  list.short_top = config_.observer ? -1 : LOCAL_VAR_SLOTS - count;
  list.name_texts.assign(static_cast<std::size_t>(count), {});
  for (int k = 0; k < count; ++k) copy_name(list.name_texts[k].data(), texts[list.names[k]].str);
  list.body = static_cast<int>(prog - p_buf.get());
}

// Where the block leaves off: the token after the expression, to be read
// again from where it starts (put_back), or no token where the state
// holds the cursor.
MORVEL_RETURN cursor_word interp_state::func_ret(cursor_word at) {
  cursor c = unpack(at);
  int value = 0;
  bool kept = expression_after(c, value);
  ret_value = value;
  return pack(kept ? rereading(c) : cursor{nullptr, nullptr});
}

void interp_state::func_push(int i) {
  if (functos >= CALL_STACK_SLOTS) sntx_err(NEST_FUNC);
  push_frame(i);
}

int interp_state::func_pop() {
  if (functos <= 0) {
    --functos;
    sntx_err(RET_NOCALL);
  }
  return pop_frame();
}

// ---- Variable store ----

// No slot found in any earlier scope matches the scope numbers from 1 on.
void interp_state::forget_slots() {
  for (text_info& t : texts) t.slot_scope = 0;
  unsigned fresh = 0;
  for (int i = 0; i < functos; ++i) caller_scope_[i] = ++fresh;
  scope_generation_ = scopes_made_ = ++fresh;
}

// A name resolves to the same variable until the scope changes.
var_type* interp_state::find_slot_again(int name) {
  if constexpr (!CACHES) return search_slot(name);
  text_info& t = texts[name];
  t.slot = search_slot(name);
  t.slot_scope = scope_generation_;
  return t.slot;
}

// The running frame from the top down, then the first global of the name
// (the first of all global slots from 0 up that bears it).
var_type* interp_state::search_slot(int name) {
  if (name == 0) return nullptr;
  if (functos > 0 && texts[name].local_uses) {
    for (int i = lvartos - 1; i >= call_stack[functos - 1]; --i)
      if (local_var_stack[i].name == name) return &local_var_stack[i];
  }
  int first = texts[name].first_global;
  return first == -1 ? nullptr : &global_vars[first];
}

// A local pushed in a frame moves the resolution of its own name alone,
// to the new entry at the top: that name's slot is set, and every other
// name keeps its slot and the scope its number. Outside a frame (where
// the search sees no local) or for the empty name, a new scope begins.
void interp_state::local_push(const var_type& i) {
  if (lvartos >= LOCAL_VAR_SLOTS) sntx_err(TOO_MANY_LVARS);
  var_type& top = local_var_stack[lvartos++];
  top = i;
  ++texts[i.name].local_uses;
  if (CACHES && i.name && functos > 0) {
    texts[i.name].slot = &top;
    texts[i.name].slot_scope = scope_generation_;
    return;
  }
  scope_changed();
}

void interp_state::decl_local() {
  var_type entry{};
  get_token();
  entry.v_type = tok;
  do {
    get_token();
    copy_name(entry.var_name, token);
    entry.name = texts[token_id].name;
    local_push(entry);
    get_token();
  } while (*token == ',');
  if (*token != ';') sntx_err(SEMI_EXPECTED);
}

}  // namespace morvel
