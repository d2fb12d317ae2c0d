// The interpreter state, its records, enumerations and limits, shared by
// every part of morvel and by nothing outside it (hosts see morvel.h). One
// interp_state is one run: created empty, loaded with a program text, run
// once.
//
// Where each part lives: the driver, the pre-scan, statements, calls and
// the variable store in interpreter.cpp; the tokenizer, the evaluator and
// the error reporter in get_token.cpp; the built-ins and host functions in
// stdlibf2.cpp; set-up, interning, the host's streams and the observer's
// events in state.cpp; the public entry points and the view in api.cpp.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "caches.h"
#include "morvel.h"
#include "sanitizers.h"

// The evaluator's levels and the cursor's reads are forced in line where
// the compiler optimises, so that a level's cursor stays in registers. An
// unoptimised or sanitized build leaves them to the compiler: taken in line
// there, every level would carry the locals of all the levels below it,
// and a deep nesting needs a stack frame per level.
#if !defined(__OPTIMIZE__) || defined(MORVEL_ASAN)
#define MORVEL_LEVEL inline
#else
#define MORVEL_LEVEL [[gnu::always_inline]] inline
#endif

// Inlining that holds natively only. Under WebAssembly the engine's stack
// holds a frame of each recursive function at every level of a program's
// nesting, and the web build's nesting limits leave those frames no room
// to grow; natively the stack is large and a call saved counts most.
// - MORVEL_OWN_FRAME, a loop statement (`for`, `while`), whose passes hold
//   locals of their own: natively out of the statement loop, whose
//   registers they would crowd at every statement; under WebAssembly left
//   to the compiler, as a frame of its own there adds to the engine's
//   stack at every level of such nesting.
// - MORVEL_FLAT_NESTED: an expression nested in another one or in an
//   argument is read flat first, as a statement's is. Under WebAssembly
//   eval_exp0's call of the levels, where the flat reading fails, is no
//   tail call: at every level of such nesting it would add a frame. A
//   statement's expression adds it once per call.
// - MORVEL_CALL_PATH, the call's short path (run_function): natively in
//   line where a call is read; under WebAssembly atom's frame, which every
//   level of calls nested in arguments holds, must not grow.
// - MORVEL_APART: under WebAssembly, two functions of the levels are
//   kept out of line, where natively they are in line: eval_exp0 (the flat
//   reading with the levels behind it, in line natively where it is
//   called; flat_expression.h), as eval_exp0_apart; and eval_exp0_in_line
//   (the levels of a value read below the top level: a parenthesised
//   condition, an assignment's value), as eval_exp0_second, because in
//   line it is a second copy of the levels inside eval_exp0_levels, which
//   took that function's frame, held at every level of nested calls and
//   parentheses, from 144 bytes to 408. Each takes the cursor and the
//   value and returns the token after the expression with its value as
//   one integer (levels_word), as eval_exp0_levels and atom do: a local
//   whose address is taken lives in linear memory there, not in a
//   register, so a cursor or a value passed by reference would be stored
//   and loaded again at every token read in the caller's frame (the
//   levels held their cursor so: 10% of fib's time).
// - MORVEL_COLD, a rare path taken in line by default (the renumbering of
//   scopes when their count wraps): under WebAssembly kept out of line, as
//   its loops, in line in the call and in the statement loop, gave those
//   engine frames 24 bytes each.
#ifdef __EMSCRIPTEN__
#define MORVEL_OWN_FRAME
#define MORVEL_FLAT_NESTED false
#define MORVEL_CALL_PATH [[gnu::noinline]]
#define MORVEL_APART [[gnu::noinline]]
#define MORVEL_COLD [[gnu::noinline, gnu::cold]]
#else
#define MORVEL_OWN_FRAME [[gnu::noinline]]
#define MORVEL_FLAT_NESTED true
#define MORVEL_CALL_PATH MORVEL_LEVEL
#define MORVEL_COLD
#endif

namespace morvel {

// Limits.
// Program text plus its terminator.
constexpr int PROG_BUF_SIZE = MORVEL_TEXT_MAX + 1;
constexpr int TOKEN_SIZE = 80;         // one token with its terminator
constexpr int NAME_SIZE = 31;          // a name with its terminator
constexpr int KEYWORD_SIZE = 20;       // a keyword with its terminator
constexpr int GLOBAL_VAR_SLOTS = 100;  // global variables
constexpr int LOCAL_VAR_SLOTS = 200;   // local entries of all active calls
constexpr int FUNC_TABLE_SLOTS = 100;  // user functions
constexpr int CALL_STACK_SLOTS = 100;  // active calls, main included
constexpr int ARG_SLOTS = 31;          // arguments in one call
constexpr int INPUT_LINE_SIZE = 80;    // one getnum line with terminator
static_assert(PROG_BUF_SIZE == POSITIONS);
// Native recursion levels (statements plus expressions) of one run; deeper
// programs are reported instead of overflowing the machine stack, and so is
// any level that finds the stack nearly used up (a smaller stack than the
// one the run normally gets).
#ifdef MORVEL_NEST_LIMIT
constexpr int NEST_LIMIT = MORVEL_NEST_LIMIT;
#else
constexpr int NEST_LIMIT = 20000;
#endif

// Token classes. TEMP belongs to the state's data model; no token is given it.
enum tok_types : uint8_t { DELIMITER, IDENTIFIER, NUMBER, KEYWORD, TEMP, STRING, BLOCK };

// Keyword codes. SWITCH and EOL belong to the data model; no keyword reads as either.
enum tokens : uint8_t { ARG, CHAR, INT, IF, ELSE, FOR, DO, WHILE, SWITCH, RETURN, EOL, FINISHED, END };

// Codes that stand for the relational operators inside `token`.
enum double_ops : uint8_t { LT = 1, LE, GT, GE, EQ, NE };

// Error codes, indexing error_messages (ORDER error_msg). The codes from
// TOKEN_TOO_LONG on report limits of this implementation and of its host.
enum error_msg {
  SYNTAX,
  UNBAL_PARENS,
  NO_EXP,
  EQUALS_EXPECTED,
  NOT_VAR,
  PARAM_ERR,
  SEMI_EXPECTED,
  UNBAL_BRACES,
  FUNC_UNDEF,
  TYPE_EXPECTED,
  NEST_FUNC,
  RET_NOCALL,
  PAREN_EXPECTED,
  WHILE_EXPECTED,
  QUOTE_EXPECTED,
  NOT_STRING,
  TOO_MANY_LVARS,
  DIV_BY_ZERO,
  TOKEN_TOO_LONG,
  TOO_MANY_GVARS,
  TOO_MANY_FUNCS,
  NEST_TOO_DEEP,
  HOST_FAILED,
  ERROR_COUNT
};

extern const char* const error_messages[ERROR_COUNT];

// Every variable and function name is also interned (interp_state::intern):
// searches compare the small integer `name`, 0 for the empty name that
// never matches.
struct var_type {
  char var_name[NAME_SIZE];  // the name and the type: for the view alone,
  int v_type;                // so left stale in a run no observer sees
  int value;
  int name;
};

// How a call on the short path (short_path_fits) runs its body: from the
// body's statement loop (interp_block_from), or, once a call has read the
// body and found it open with `{ return` in a run whose statements are
// neither counted nor observed, as that return alone (return_body). It
// steps from RUNS_BLOCK to RUNS_RETURN once and never back.
enum body_run : uint8_t { RUNS_BLOCK, RUNS_RETURN };

// A parameter list as get_params read it once without an error: a pure
// function of the function's position, so a call with enough arguments
// names its entries without reading the list again.
struct param_list {
  int count = ARG_SLOTS + 1;                            // more than any call passes until the list is known
  int names[ARG_SLOTS] = {};                            // name ids, the first parameter first
  std::vector<std::array<char, NAME_SIZE>> name_texts;  // each name as var_name holds it, zero-filled
  // The cursor after the `)`, where the body's first read starts: a
  // position, as the entries' table is made anew by every reset.
  int body = 0;
  // The highest lvartos from which a call passing `count` arguments takes
  // the short path (short_path_fits): where the frame fits, unless an
  // observer hears of calls.
  int short_top = -1;
  // How a call on the short path runs the body.
  body_run runs = RUNS_BLOCK;
};

struct func_type {
  char func_name[NAME_SIZE];
  int ret_type;     // the declared type: in the data model, read by nothing
  const char* loc;  // just after the `(` of the parameter list
  int name;
  param_list params;
};

struct commands {
  char command[KEYWORD_SIZE];
  char tok;
};

struct interp_state;

// The two cursors, and the one rule between them.
//
// The state's cursor is `prog` with the current token (token, token_id,
// token_type, tok and its entry): what the specified operations share, and
// what the pre-scan, declarations, built-ins, `do`, `for`, find_eob,
// get_params, the error reporter and the observer read and move.
//
// The statement loop and the evaluator read on a `cursor` instead: two
// entries held in locals, so that a token read is a load from the entry
// table and nothing is stored back to the state. While a cursor is in use
// the state's token is stale. The hand-over is through four functions of
// interp_state and no others:
//   take_cursor()       a cursor from the state: its token, the next read at prog;
//   cursor_at(entry)    a cursor at a position, the token there read;
//   hand_back(c)        the state after c's token, as reading it leaves it;
//   put_back(c)         hand_back, then putback: c's token to be read again;
//                       hand_back(rereading(c)) is the same, later.
// Whatever reads the state runs only after hand_back or put_back. Where a
// token begins is start_of alone, for the state's token (putback) and a
// cursor's (put_back) alike.
class cursor {
 public:
  position_entry* cur;   // the token read
  position_entry* next;  // the entry where the next read starts

 private:
  cursor(position_entry* token, position_entry* at) : cur(token), next(at) {}
  friend struct interp_state;  // take_cursor and cursor_at alone make one
};

// Whether an expression nested in another one or in an argument is read
// flat first (see MORVEL_FLAT_NESTED).
constexpr bool FLAT_NESTED = MORVEL_FLAT_NESTED;
// Whether the levels go on where the flat reading stops at a right
// operand, in a function of their own: natively, with FLAT_NESTED, as it
// adds a frame to the recursion where it is taken.
constexpr bool FLAT_RESUMES = FLAT_NESTED;

// How the flat reading of an expression ends (flat_expression.h).
enum flat_result { FLAT_FAILS, FLAT_READ, FLAT_STOPS };

// The rows of binary_levels the flat reading had begun where it stopped at
// a right operand: a bit for each, and each one's left operand, operator
// and slot; the variable an assignment's value goes to, or nullptr.
struct flat_stop {
  var_type* target;
  int left[3];
  int slot[3];
  char op[3];
  uint8_t rows;
};

// How a cursor crosses a call that is not in line (eval_exp0, atom,
// interp_block_from, func_ret). Under WebAssembly, with 32-bit pointers
// and one result a function, a struct is passed and returned through
// memory but a 64-bit integer in a register: there the cursor crosses as
// one integer, which takes a tenth off the benchmarks' time and leaves a
// smaller frame in the engine's stack. A struct passed so is also written
// as two 32-bit halves and read back as one 64-bit word, a load the
// processor cannot forward from the two stores (func_ret's, at every
// return). Elsewhere it crosses as itself (interp_state::pack and unpack).
#if UINTPTR_MAX == UINT32_MAX
using cursor_word = uint64_t;
#else
using cursor_word = cursor;
#endif

// What the levels (eval_exp0_levels) return: the token after the
// expression, where every level leaves the cursor having read it, so that
// the next read starts at that entry's own `next`, and the value. In two
// registers natively, one integer under WebAssembly, as cursor_word;
// the value is not passed through memory either way.
#if UINTPTR_MAX == UINT32_MAX
using levels_word = uint64_t;
#else
struct levels_word {
  position_entry* cur;
  int value;
};
#endif

struct intern_func_type {
  const char* f_name;
  int (interp_state::*p)();
};
constexpr int BUILTIN_COUNT = 5;

// What a run is asked to do beyond the program: checked by the entry point.
struct run_config {
  long long max_statements = 0;  // 0: no bound
  int (*error_write)(void* ctx, const char* bytes, std::size_t count) = nullptr;
  void* error_ctx = nullptr;
  std::vector<morvel_host_function> hosts;  // names folded to lower case
  morvel_observer observer = nullptr;
  void* observer_ctx = nullptr;
  const volatile sig_atomic_t* interrupt = nullptr;
  int max_nesting = NEST_LIMIT;  // at most NEST_LIMIT
};

// Thrown to end a run: by the error reporter (status 1), by `end` (0), by
// a failed write (1) and by the host's bounds. The driver catches it.
struct run_exit {
  int status;
};

// A token text, interned once per run: identical texts share one id.
// Aligned to a power of two, so that an id converts to its record by a
// shift: every variable lookup starts here.
struct alignas(64) text_info {
  const char* str;  // the terminated text, kept in interp_state::text_store
  int len;
  int name;             // the id of the text cut to a name's NAME_SIZE - 1 characters
  int number;           // the value of a number's leading digits; a program function's name: its row
  int builtin;          // row of intern_func, BUILTIN_COUNT + host function index, or -1
  int first_func;       // first func_table entry with this name, or -1
  int first_global;     // first global_vars slot with this name, or -1
  int local_uses;       // nonzero once a local entry is given this name: 0 spares the frame search
  unsigned slot_scope;  // scope_generation when `slot` was found
  var_type* slot;       // the variable the name resolved to then
  uint8_t calls;        // the CALLABLE and PROGRAM_FUNCTION flags of a name with this text (settle_calls)
};

}  // namespace morvel

// The host's window on a paused run (morvel.h).
struct morvel_view {
  morvel::interp_state* state;  // read through const; written only by morvel_view_set_*
};

namespace morvel {

struct interp_state {
  explicit interp_state(const morvel_io& io, run_config config = {});
  interp_state(const interp_state&) = delete;
  interp_state& operator=(const interp_state&) = delete;

  // The program text and the cursor.
  std::unique_ptr<char[]> p_buf;
  char* prog = nullptr;

  // The current token: its text (interned) and the text's id.
  const char* token = "";
  int token_id = 0;
  uint8_t token_type = DELIMITER;
  uint8_t tok = 0;
  char token_buf[TOKEN_SIZE] = {};  // where a token is scanned

  var_type global_vars[GLOBAL_VAR_SLOTS] = {};
  int gvar_index = 0;
  var_type local_var_stack[LOCAL_VAR_SLOTS] = {};
  int lvartos = 0;
  func_type func_table[FUNC_TABLE_SLOTS] = {};
  int func_index = 0;
  int call_stack[CALL_STACK_SLOTS] = {};
  int call_func[CALL_STACK_SLOTS] = {};  // the func_table row of each active call, where an observer is set
  int functos = 0;
  int ret_value = 0;

  // Native recursion levels still allowed, and the lowest stack address a
  // level may use.
  int levels_left = NEST_LIMIT;
  std::uintptr_t stack_floor = 0;

  void set_text(std::string_view bytes);  // loads a text as the loader would
  void reset_caches();
  int intern(std::string_view text);
  int name_of(const char* s);                                     // the name id of a text, interning it
  text_info& name_info(int id) { return texts[texts[id].name]; }  // what the name of a text refers to
  void set_token(int id);                                         // make an interned text the current token
  void settle_calls(text_info& text);

  // Driver (interpreter.cpp).
  int execute();  // pre-scan and call main; returns the exit status
  void prescan();
  void decl_global();
  void decl_func(int datatype, int name, const char* name_text);
  const char* find_func(const char* name);

  // Statements and calls (interpreter.cpp).
  void interp_block();
  // The first token read on the cursor, the state not up to date. Returns
  // where the block left off: a cursor whose next read is the token after
  // it (past its `}`, or the token after a `return`'s expression again),
  // the state not up to date; or one with no token, where the block left
  // the state up to date.
  cursor_word interp_block_from(cursor_word c);
  MORVEL_LEVEL cursor statements_from(cursor c);     // its statements, once its level is counted
  void hand_back_block(const cursor& left);          // the state where a block left off
  MORVEL_LEVEL bool exec_if(cursor& c, bool block);  // the keyword read on the cursor, likewise
  MORVEL_LEVEL bool enters_return(cursor& c);
  [[gnu::noinline]] cursor_word then_return(cursor_word c, bool block);
  [[gnu::noinline]] cursor_word return_in_full(cursor_word c, bool block);
  MORVEL_LEVEL cursor after_return(const cursor& c, bool block) const;
  MORVEL_OWN_FRAME void exec_while(cursor keyword, bool block);
  void exec_do();
  MORVEL_OWN_FRAME void exec_for();
  MORVEL_LEVEL position_entry* for_clause(position_entry* at, int& value);
  MORVEL_LEVEL position_entry* pass_increment(position_entry* at);
  void find_eob();
  MORVEL_LEVEL position_entry* cached_block_end(std::ptrdiff_t brace);
  cursor past_block(std::ptrdiff_t brace);
  MORVEL_LEVEL bool pass_else(cursor& c);
  void other_statement(bool block);
  void call();
  MORVEL_LEVEL position_entry* call_function(const func_type& func, position_entry* at);
  MORVEL_LEVEL position_entry* get_args(position_entry* at, int* args, int& count);
  MORVEL_CALL_PATH void run_function(const func_type& func, const int* args, int count,
                                     position_entry* resume);
  [[gnu::noinline]] void run_function_in_full(const func_type& func, const int* args, int count,
                                              position_entry* resume);
  template <bool returns>
  MORVEL_LEVEL void run_body(const func_type& func, const int* args);
  MORVEL_CALL_PATH void return_body(position_entry* body);
  bool opens_with_return(const param_list& list) const;
  void push_args(const int* args, int count);
  MORVEL_LEVEL bool frame_fits(const param_list& list, int count) const;
  MORVEL_LEVEL bool short_path_fits(const param_list& list, int count) const;
  template <bool seen>
  MORVEL_LEVEL position_entry* name_frame(const param_list& list, const int* args, int count);
  position_entry* get_params(param_list& list, int frame_base);
  void read_params(param_list& list, int frame_base);
  cursor_word func_ret(cursor_word c);
  void func_push(int i);
  int func_pop();
  // func_push and func_pop without their checks, for a caller that has
  // ruled out what they report.
  void push_frame(int base) {
    caller_scope_[functos] = scope_generation_;
    call_stack[functos++] = base;
    scope_changed();
  }
  int pop_frame() {
    --functos;
    scope_generation_ = caller_scope_[functos];
    return call_stack[functos];
  }

  // Variable store (interpreter.cpp); names resolve through find_slot.
  void local_push(const var_type& i);
  void decl_local();

  // Tokenizer (get_token.cpp; the cached path inline below).
  inline int get_token();
  void putback();
  void next_token_passing();  // get_token for loops that pass tokens over
  bool stuck() const;         // the token is the empty one at a character that starts none
  void skip_past_paren();
  char* pass_to_depth_zero(char open, char close);

  // Evaluator (get_token.cpp): one entry for each thing its caller has
  // read. eval_exp: nothing, on the state's cursor, which it leaves with
  // the token after the expression put back. expression_after: the token
  // before the expression, on c. eval_exp0 (below): its first token, on c.
  void eval_exp(int& value);
  MORVEL_LEVEL bool expression_after(cursor& c, int& value, bool nested = false);

  // Error reporter (get_token.cpp).
  [[noreturn]] void sntx_err(error_msg error);
  [[noreturn]] void fail(const position_entry* next, error_msg error);  // reported where a cursor stands

  // Built-ins (stdlibf2.cpp).
  int call_getche();
  int call_putch();
  int call_puts();
  int print();
  int getnum();
  int call_host(int index);

  // Where every endless program passes, whatever its statements: each loop
  // pass and each call. Cheaper there than at every statement.
  void poll_interrupt() {
    if (*interrupt_) throw run_exit{static_cast<int>(*interrupt_)};
  }

  // Output and input through the host's streams (state.cpp).
  void emit(const char* bytes, std::size_t count);  // a failed write ends the run
  void emit_error(const char* bytes, std::size_t count);
  int read_byte();

  // The host's view and events (state.cpp).
  void notify(morvel_event& event);
  int line_at(std::size_t offset) const;
  const morvel_view* view() const { return &view_; }
  const run_config& config() const { return config_; }

 private:
  // The evaluator's levels on a cursor (get_token.cpp).
  position_entry* entry_at_prog() const { return caches_.at(prog - p_buf.get()); }
  std::ptrdiff_t position_of(const position_entry* entry) const { return entry - caches_.at(0); }
  char* text_at(const position_entry* entry) const { return p_buf.get() + position_of(entry); }
  // Where a token begins, the entry `after` being where reading it left
  // the cursor: where putback leaves it.
  char* start_of(const position_entry* token, const position_entry* after) const {
    return text_at(after) - token->back;
  }
  char* start_of(const cursor& c) const { return start_of(c.cur, c.next); }
  char* start_of_token() const { return start_of(token_entry_, entry_at_prog()); }  // the state's
  static cursor_word pack(const cursor& c);
  static cursor unpack(cursor_word w);
  static levels_word levels_result(const cursor& c, int value);
  static cursor levels_cursor(levels_word w, int& value);  // the value in `value`
  // The hand-over (see cursor).
  cursor take_cursor() const { return {token_entry_, entry_at_prog()}; }
  // The cursor put_back(c) leaves, for a caller to hand back: c's token,
  // the next read where that token starts (start_of's place).
  cursor rereading(const cursor& c) const { return {c.cur, c.next - c.cur->back}; }
  MORVEL_LEVEL cursor cursor_at(position_entry* at);
  MORVEL_LEVEL cursor read_on();  // take_cursor, then the next token read on it
  MORVEL_LEVEL void hand_back(const cursor& c);
  MORVEL_LEVEL void put_back(const cursor& c);
  MORVEL_LEVEL position_entry* entry_read(position_entry* entry);
  MORVEL_LEVEL void read(cursor& c);
  MORVEL_LEVEL bool expression_from(cursor& c, int& value, bool nested = false);
  template <bool stops = false>
  MORVEL_LEVEL cursor_word eval_exp0(cursor_word c, int& value);
#ifdef __EMSCRIPTEN__
  MORVEL_APART levels_word eval_exp0_apart(cursor_word c, int value);
#endif
  [[gnu::noinline]] levels_word eval_exp0_levels(cursor_word c, int value);
  MORVEL_LEVEL bool read_cached(cursor& c);
  MORVEL_LEVEL var_type* cached_slot(int name);
  [[gnu::noinline]] levels_word eval_exp0_resumed(cursor_word at, cursor_word from);
  template <int row>
  MORVEL_LEVEL void resume_row(cursor& c, int& value, const flat_stop& stop, bool& begun);
  template <bool stops>
  MORVEL_LEVEL flat_result flat_expression(cursor& c, int& value);
  template <bool searches>
  MORVEL_LEVEL bool flat_first(cursor& d, int& v);
  MORVEL_LEVEL bool lone_operand(cursor& c, int& value);
  MORVEL_LEVEL bool flat_operand(cursor& d, int& v);
  template <bool stops, int row>
  MORVEL_LEVEL flat_result flat_tail(cursor& d, int& v);
  template <bool stops, int row>
  MORVEL_LEVEL flat_result stop_at(int left, char op, int slot, bool innermost);
  template <bool stops, int row, int last>
  MORVEL_LEVEL flat_result flat_tails(cursor& d, int& v);
  MORVEL_LEVEL void eval_exp0_nested(cursor& c, int& value);
  template <bool top>
  MORVEL_LEVEL void eval_exp0_body(cursor& c, int& value);
  MORVEL_LEVEL void eval_exp0_in_line(cursor& c, int& value);
#ifdef __EMSCRIPTEN__
  MORVEL_APART levels_word eval_exp0_second(cursor_word c, int value);
#endif
  cursor assignment_call(cursor c, var_type& slot, int& value);
  MORVEL_LEVEL bool next_is_assign(cursor& c);
  MORVEL_LEVEL void assignment(cursor& c, var_type& slot, int& value);
  template <int row>
  MORVEL_LEVEL void operator_tails(cursor& c, int& value);
  template <int row>
  MORVEL_LEVEL void binary_operand(cursor& c, int& value);
  template <int row>
  MORVEL_LEVEL void binary_tail(cursor& c, int& value);
  template <int row>
  MORVEL_LEVEL void binary_loop(cursor& c, int& value, int& partial_value, char op, bool pending);
  MORVEL_LEVEL void eval_exp1(cursor& c, int& value);
  MORVEL_LEVEL void eval_exp2(cursor& c, int& value);
  MORVEL_LEVEL void eval_exp3(cursor& c, int& value);
  MORVEL_LEVEL void eval_exp4(cursor& c, int& value);
  MORVEL_LEVEL void eval_exp5(cursor& c, int& value);
  MORVEL_LEVEL bool operand_value(const position_entry& e, int& value);
  [[gnu::noinline]] levels_word atom(cursor_word c, int value);
  MORVEL_LEVEL cursor program_call(const cursor& c);
  [[gnu::noinline]] cursor_word other_atom(cursor_word c, int& value);
  cursor call_from(cursor c, int& value);
  inline void take_token(position_entry& entry);  // the token an entry holds, as read
  int read_token();
  void scan_token();
  void read_string_literal();
  void read_word();
  void skip_comment();
  [[gnu::always_inline]] var_type* find_slot(int name) {  // nullptr when there is none
    if constexpr (CACHES) {
      const text_info& t = texts[name];
      if (t.slot_scope == scope_generation_) {
        if constexpr (VERIFY_CACHES) verify_slot(name, t.slot);
        return t.slot;
      }
    }
    return find_slot_again(name);
  }
  var_type* find_slot_again(int name);
  var_type* search_slot(int name);
  bool replay_scan(scan_end scan_entry::*field);
  void remember_scan(scan_end scan_entry::*field, const char* start, const char* last);
  void statement_step();  // the bound and the observer, when asked for
  void report_call(int f, const char* call_site);
  void report_return();
  void closing_paren_and_semicolon();
  void register_hosts();
  // A new scope number whenever what names resolve to may change: a
  // parameter named from the text, a frame entered, a global declared (a
  // local pushed in a frame sets its own name's slot instead). Leaving a
  // frame hands the caller's number back (func_pop): names resolve there as
  // they did before the call (the argument entries pushed since are
  // nameless). When the count of numbers wraps, every name's slot is
  // forgotten and the active calls are numbered afresh, so that no number
  // stands for two scopes.
  void scope_changed() {
    scope_generation_ = ++scopes_made_;
    if (scopes_made_ == 0) forget_slots();
  }
  MORVEL_COLD void forget_slots();
  // The checking build's recomputations (verify_caches.cpp).
  struct saved_tokens;
  void verify_entry(position_entry* entry);
  void verify_pass(const char* start, const char* expected, char open, char close, bool ends_past);
  void verify_paren(const char* start, const char* expected);
  void verify_slot(int name, const var_type* slot);
  void verify_params(const func_type& func);
  void verify_level_end(const cursor& c);
  friend struct store_probe;  // tests/expression_test.cpp: names resolved, the scope count set

  morvel_io io_;
  run_config config_;
  bool watched_;                            // a bound or an observer is set
  const volatile sig_atomic_t* interrupt_;  // never null: a zero of the run's own when none is given
  long long statements_ = 0;
  morvel_view view_{this};

  // Interned texts, and the caches of pure functions of the cursor.
  std::vector<text_info> texts;
  std::deque<std::string> text_store;  // never moves a text once stored
  std::unordered_map<std::string_view, int> text_ids;
  position_caches caches_;
  position_entry no_entry_{};                 // stands for a token set without a read
  position_entry* token_entry_ = &no_entry_;  // the current token's entry
  flat_stop resume_{};                        // where the last flat reading stopped, if it did
  unsigned scope_generation_ = 1;
  unsigned scopes_made_ = 1;
  unsigned caller_scope_[CALL_STACK_SLOTS] = {};  // the scope each active call was made in
  std::vector<std::size_t> line_ends_;            // where the carriage returns are, found for the observer
  bool lines_ready_ = false;
};

#ifdef MORVEL_COUNT_TOKENS
// A measuring build's count of tokens read (bench/tokens); state.cpp prints it.
inline unsigned long long tokens_read = 0;
#endif

inline void interp_state::take_token(position_entry& entry) {
  // Every field loaded before any is stored: the byte stores could alias
  // the entry and force it to be read again.
  int text = entry.text;
  uint8_t type = entry.type, code = entry.tok;
  token = entry.str;
  token_id = text;
  token_type = type;
  tok = code;
  token_entry_ = &entry;
}

inline int interp_state::get_token() {
#ifdef MORVEL_COUNT_TOKENS
  ++tokens_read;
#endif
  if constexpr (CACHES) {
    position_entry& entry = *caches_.at(prog - p_buf.get());
    if (const position_entry* next = entry.next) {
      if constexpr (VERIFY_CACHES) verify_entry(&entry);
      take_token(entry);
      prog = text_at(next);
      return entry.type;
    }
  }
  return read_token();
}

// Whether putting a token back and reading it again would leave every part
// of the state as it is: true of every token whose text is the characters
// just before the cursor and reads as itself there. Not of a string (its
// text lacks the quotes), the empty token, nor a `/` (after a comment it
// may start another one). Each entry holds the answer as REREADS.
inline bool rereads_as_itself(uint8_t type, char first) {
  if (type == STRING) return false;
  return type != DELIMITER || (first && first != '/');
}

// The entry at a position with the token there read.
inline position_entry* interp_state::entry_read(position_entry* entry) {
  if (CACHES && entry->next) {
    if constexpr (VERIFY_CACHES) verify_entry(entry);
    return entry;
  }
  prog = text_at(entry);
  read_token();
  return entry;
}

// get_token on the cursor.
inline void interp_state::read(cursor& c) {
#ifdef MORVEL_COUNT_TOKENS
  ++tokens_read;
#endif
  position_entry* entry = entry_read(c.next);
  c.cur = entry;
  c.next = entry->next;
}

#if UINTPTR_MAX == UINT32_MAX
inline cursor_word interp_state::pack(const cursor& c) {
  auto low = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(c.cur));
  auto high = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(c.next));
  return low | static_cast<uint64_t>(high) << 32;
}

inline cursor interp_state::unpack(cursor_word w) {
  auto entry = [](uint32_t bits) {
    return reinterpret_cast<position_entry*>(static_cast<std::uintptr_t>(bits));
  };
  return {entry(static_cast<uint32_t>(w)), entry(static_cast<uint32_t>(w >> 32))};
}

inline levels_word interp_state::levels_result(const cursor& c, int value) {
  auto low = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(c.cur));
  return low | static_cast<uint64_t>(static_cast<uint32_t>(value)) << 32;
}

inline cursor interp_state::levels_cursor(levels_word w, int& value) {
  value = static_cast<int>(static_cast<uint32_t>(w >> 32));
  auto* entry = reinterpret_cast<position_entry*>(static_cast<std::uintptr_t>(static_cast<uint32_t>(w)));
  return {entry, entry->next};
}
#else
inline cursor_word interp_state::pack(const cursor& c) { return c; }
inline cursor interp_state::unpack(cursor_word w) { return w; }
inline levels_word interp_state::levels_result(const cursor& c, int value) { return {c.cur, value}; }
inline cursor interp_state::levels_cursor(levels_word w, int& value) {
  value = w.value;
  return {w.cur, w.cur->next};
}
#endif

inline void interp_state::hand_back(const cursor& c) {
  take_token(*c.cur);
  prog = text_at(c.next);
}

inline void interp_state::put_back(const cursor& c) {
  take_token(*c.cur);
  prog = start_of(c);
}

inline cursor interp_state::cursor_at(position_entry* at) {
  cursor c{nullptr, at};
  read(c);
  return c;
}

inline cursor interp_state::read_on() { return cursor_at(entry_at_prog()); }

// How every expression read begins, from the token at c.next: the empty
// token is no expression; a lone `;` is the value 0, read and not put back
// (false, handed back). Otherwise the levels read the expression and c
// holds the token after it (true). A nested expression (a call's
// argument, a built-in's) is read by the levels at once where
// FLAT_NESTED says so.
inline bool interp_state::expression_from(cursor& c, int& value, bool nested) {
  read(c);
  if (c.cur->flags & NO_EXPRESSION) [[unlikely]] {
    if (!c.cur->first) fail(c.next, NO_EXP);
    hand_back(c);
    value = 0;
    return false;
  }
  if (nested && !FLAT_NESTED) c = levels_cursor(eval_exp0_levels(pack(c), value), value);
  else c = unpack(eval_exp0(pack(c), value));
  return true;
}

// An expression after the token read on c, its value in `value`. True: the
// token after it is read on c, as putting it back and reading it again
// would leave it, so the caller reads on from c. False: the state holds
// the cursor, as eval_exp leaves it (put back), or past a lone `;`.
inline bool interp_state::expression_after(cursor& c, int& value, bool nested) {
  if (!expression_from(c, value, nested)) return false;
  if (c.cur->flags & REREADS) return true;
  put_back(c);
  return false;
}

// Evaluates the arguments, from the entry at `at`, into args, count of
// them; returns the entry of the cursor it leaves, after the `)`.
inline position_entry* interp_state::get_args(position_entry* at, int* args, int& count) {
  int value = 0;  // one slot for all arguments: a missing one repeats the last
  cursor c = cursor_at(at);
  if (c.cur->first != '(') fail(c.next, PAREN_EXPECTED);
  do {
    bool kept = expression_after(c, value, true);
    if (count == ARG_SLOTS) {
      if (kept) put_back(c);
      sntx_err(PARAM_ERR);
    }
    args[count++] = value;
    if (!kept) c = read_on();
  } while (c.cur->first == ',');
  return c.next;
}

// push_args and get_params of a known list in one pass, when every entry
// fits and the frame was pushed: the entries the list names hold the
// first arguments, the last parameter lowest; any further arguments lie
// below them, unnamed. The names were counted in local_uses when the list
// was first read, and func_push has just begun a new scope with no name
// looked up in it: a parameter's name resolves to its entry (the search
// from the frame's top finds the first parameter of a name). Returns the
// entry where the body starts. The entries' name texts and types are
// written only where the run is `seen`: the view alone reads them, and
// only an observer is shown the view.
template <bool seen>
inline position_entry* interp_state::name_frame(const param_list& list, const int* args, int count) {
  var_type* v = &local_var_stack[lvartos];
  for (int k = count - 1; k >= list.count; --k, ++v) {
    if constexpr (seen) {
      v->var_name[0] = 0;
      v->v_type = ARG;
    }
    v->value = args[k];
    v->name = 0;
  }
  // Read once: the stores below could alias them, for all the compiler knows.
  const unsigned scope = scope_generation_;
  text_info* const text = texts.data();
  for (int k = list.count - 1; k >= 0; --k, ++v) {
    int name = list.names[k];
    if constexpr (seen) {
      std::memcpy(v->var_name, list.name_texts[k].data(), NAME_SIZE);
      v->v_type = ARG;
    }
    v->value = args[k];
    v->name = name;
    text[name].slot = v;
    text[name].slot_scope = scope;
  }
  lvartos += count;
  return caches_.at(list.body);
}

// Whether the list is known and a frame of count entries fits, so that
// the frame can be pushed and name_frame name it with nothing to fail.
inline bool interp_state::frame_fits(const param_list& list, int count) const {
  return CACHES && count >= list.count && count <= LOCAL_VAR_SLOTS - lvartos && functos < CALL_STACK_SLOTS;
}

// frame_fits for the call's short path, for the list's own count of
// arguments where no observer hears of the call: one bound on lvartos
// for both, worked out when the list was read. A call that passes more
// arguments takes the full path.
inline bool interp_state::short_path_fits(const param_list& list, int count) const {
  return CACHES && count == list.count && lvartos <= list.short_top && functos < CALL_STACK_SLOTS;
}

// A call whose arguments are evaluated, the cursor just after its `)` at
// the entry `resume`: the frame, the body, and the cursor back there. When
// the list is known, every entry fits and no observer hears of the call,
// nothing can fail and nothing reads the state: the caller reads on from
// resume, and prog is brought neither to the `)` nor back there, nor to
// where the body left off; nor is the call's function recorded, which
// only the observer and the view read. How the body runs is read from
// the list (body_run).
// The function comes as its record, not its row: the record's address is
// worked out once, where the call's name is read.
inline void interp_state::run_function(const func_type& func, const int* args, int count,
                                       position_entry* resume) {
  const param_list& list = func.params;
  if (short_path_fits(list, count)) {
    if (list.runs == RUNS_RETURN) return run_body<true>(func, args);
    return run_body<false>(func, args);
  }
  run_function_in_full(func, args, count, resume);
}

// run_function's short path: the frame pushed and named, the body run
// from its statement loop or as its return alone, the frame popped.
// The call passes the list's own count of arguments: no entry of the
// frame is left unnamed.
template <bool returns>
inline void interp_state::run_body(const func_type& func, const int* args) {
  if constexpr (VERIFY_CACHES) verify_params(func);
  push_frame(lvartos);
  position_entry* body = name_frame<false>(func.params, args, func.params.count);
  if constexpr (returns) return_body(body);
  else interp_block_from(pack(cursor_at(body)));
  lvartos = pop_frame();
}

// call once the function is known, the cursor just after its name, at
// the entry `at`. Returns the entry of the cursor it leaves, where the
// caller reads on.
// The arguments are evaluated in the caller's stack frame, in line: so a
// call nested in an argument holds only the evaluator's frames, not those
// of the call it is an argument of, and a stack holds more of them (under
// WebAssembly, where the engine's stack is small, half as many again).
// Calls nested in the arguments leave lvartos as they found it: the frame
// starts where it stands after them.
inline position_entry* interp_state::call_function(const func_type& func, position_entry* at) {
  poll_interrupt();
  int args[ARG_SLOTS];
  int count = 0;
  position_entry* resume = get_args(at, args, count);
  run_function(func, args, count, resume);
  return resume;
}

// The count of native recursion levels (statements plus expressions):
// enter_level reports NEST_TOO_DEEP, where the level starts, past the
// limit; leave_level gives the level back on the way out. A count down,
// so that the test is the decrement's own sign. Not a destructor: that
// would give every level a path for unwinding, which under WebAssembly
// makes the level's frame in the engine's stack larger; an error ends the
// run, so only a return gives a level back.
MORVEL_LEVEL void enter_level(interp_state& s, const position_entry* next) {
  if (--s.levels_left < 0) s.fail(next, NEST_TOO_DEEP);
}
MORVEL_LEVEL void leave_level(interp_state& s) { ++s.levels_left; }

// Reports NEST_TOO_DEEP near the end of the stack: checked by every
// function of the levels that has a stack frame of its own. A local's
// address tells how much is left: the frame address would cost a frame
// pointer in every level. The address sanitizer may keep locals off the
// stack, so there the frame address it is; and under WebAssembly, where a
// local whose address is taken makes the function a frame in linear
// memory, made and given back at every call, and the frame address is the
// stack pointer's value.
MORVEL_LEVEL void check_stack(interp_state& s, const position_entry* next) {
#if defined(MORVEL_ASAN) || defined(__EMSCRIPTEN__)
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#else
  char local;
  auto here = reinterpret_cast<std::uintptr_t>(&local);
#endif
  if (here < s.stack_floor) s.fail(next, NEST_TOO_DEEP);
}

// A level with a stack frame of its own.
MORVEL_LEVEL void enter_level_frame(interp_state& s, const position_entry* next) {
  enter_level(s, next);
  check_stack(s, next);
}

// A body that opens with `{ return` (RUNS_RETURN): its statement
// loop would only read the `{`, then run the `return` and end. Its level
// is counted here, where interp_block_from would count it, and the return
// runs as func_ret runs it, its value read flat where it can be; what the
// state is left holding does not matter, as the call reads on from its
// own cursor. Both tokens are known to be cached.
inline void interp_state::return_body(position_entry* body) {
  if constexpr (VERIFY_CACHES) {
    verify_entry(body);
    verify_entry(body->next);
  }
  cursor c{body->next, body->next->next};
  enter_level(*this, c.cur);
  int value = 0;
  expression_after(c, value);
  ret_value = value;
  leave_level(*this);
}

// Character classes and lookups (get_token.cpp, stdlibf2.cpp).
int isdelim(char c);
int iswhite(char c);
int look_up(char* s);
int internal_func(const char* s);
extern const intern_func_type intern_func[BUILTIN_COUNT + 1];

// Over raw characters from p to the next `)` and one past it, never past
// the end (skip_past_paren uncached).
inline const char* past_paren(const char* p) {
  while (*p && *p != ')') ++p;
  return *p ? p + 1 : p;
}

// Names: the first NAME_SIZE - 1 characters are significant.
void copy_name(char* dest, const char* src);

// The value of the leading decimal digits of s after optional white space
// and sign, taken modulo 2^32 like all arithmetic.
int leading_int(const char* s);

// Wrapping 32-bit arithmetic.
inline int wrap_add(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int wrap_sub(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int wrap_mul(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int wrap_neg(int a) { return static_cast<int>(0u - static_cast<uint32_t>(a)); }

// Loading: the program buffer's text from file bytes, with the Ctrl-Z and
// size rules of the loader.
void load_bytes(char* p, std::string_view bytes);

// A whole run of a text already checked by the entry point.
int run_text(std::string_view text, const morvel_io& io, run_config config);

}  // namespace morvel

// eval_exp0 and the flat reading it tries first, which expression_from
// above takes in line.
#include "flat_expression.h"
