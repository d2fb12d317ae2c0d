// The interpreter state, its records, enumerations and limits, shared by
// every part of morvel. One interp_state is one run: created empty, loaded
// with a program text, run once.
#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvel {

// Limits.
constexpr int PROG_BUF_SIZE = 10000;   // program text plus its terminator
constexpr int TOKEN_SIZE = 80;         // one token with its terminator
constexpr int NAME_SIZE = 31;          // a name with its terminator
constexpr int KEYWORD_SIZE = 20;       // a keyword with its terminator
constexpr int GLOBAL_VAR_SLOTS = 100;  // global variables
constexpr int LOCAL_VAR_SLOTS = 200;   // local entries of all active calls
constexpr int FUNC_TABLE_SLOTS = 100;  // user functions
constexpr int CALL_STACK_SLOTS = 100;  // active calls, main included
constexpr int ARG_SLOTS = 31;          // arguments in one call
constexpr int INPUT_LINE_SIZE = 80;    // one getnum line with terminator
// The caches of pure functions of the cursor position; a build option turns
// them off to check that they change nothing.
#ifdef MORVEL_NO_CACHES
constexpr bool CACHES = false;
#else
constexpr bool CACHES = true;
#endif
// Native recursion levels (statements plus expressions) of one run; deeper
// programs are reported instead of overflowing the machine stack.
constexpr int NEST_LIMIT = 20000;

// Token classes.
enum tok_types : uint8_t { DELIMITER, IDENTIFIER, NUMBER, KEYWORD, TEMP, STRING, BLOCK };

// Keyword codes.
enum tokens : uint8_t { ARG, CHAR, INT, IF, ELSE, FOR, DO, WHILE, SWITCH, RETURN, EOL, FINISHED, END };

// Codes that stand for the relational operators inside `token`.
enum double_ops : uint8_t { LT = 1, LE, GT, GE, EQ, NE };

// Error codes, indexing the message table. The codes from TOKEN_TOO_LONG on
// report limits of this implementation.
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
};

extern const char* const error_messages[];

// Every variable and function name is also interned (see names.h): searches
// compare the small integer `name`, 0 for the empty name that never matches.
struct var_type {
  char var_name[NAME_SIZE];
  int v_type;
  int value;
  int name;
};

struct func_type {
  char func_name[NAME_SIZE];
  int ret_type;
  const char* loc;  // just after the `(` of the parameter list
  int name;
};

struct commands {
  char command[KEYWORD_SIZE];
  char tok;
};

struct interp_state;

struct intern_func_type {
  const char* f_name;
  int (interp_state::*p)();
};

// Exit statuses of a run.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILURE_STATUS = 1;
constexpr int EXIT_WORK_LIMIT = 3;  // only with run_options::max_tokens

// Options for in-process runs (tests, fuzzer); the command line sets none.
struct run_options {
  // Stop the run with EXIT_WORK_LIMIT after this many tokens; 0: no bound.
  long long max_tokens = 0;
};

// Thrown to end a run: by the error reporter (status 1), by `end` (0) and
// by the work bound. The driver catches it.
struct run_exit {
  int status;
};

// A token text, interned once per run: identical texts share one id.
struct text_info {
  const char* str;  // the terminated text, kept in interp_state::text_store
  int len;
  int name;             // the id of the text cut to a name's NAME_SIZE - 1 characters
  int number;           // the value of a number's leading digits
  int builtin;          // row of intern_func with this name, or -1
  int first_func;       // first func_table entry with this name, or -1
  int first_global;     // first global_vars slot with this name, or -1
  int local_uses;       // local entries ever given this name: 0 spares the frame search
  unsigned slot_scope;  // scope_generation when `slot` was found
  var_type* slot;       // the variable the name resolved to then
};

// The tokenizer's result at one text position. The text never changes
// during a run, so a token read once at a position is read the same again.
struct token_entry {
  const char* str;      // the interned text
  uint16_t next_plus1;  // cursor after the token, plus one; 0: not yet read
  uint16_t text;        // the text's id
  uint8_t type;
  uint8_t tok;
};

// The end of a scan that passes over tokens (a skipped block, a `for`
// increment): the start of the last token it read, plus one; 0: unknown.
using scan_end = uint16_t;

struct interp_state {
  interp_state(std::istream& in, std::ostream& out, const run_options& opts = {});
  ~interp_state();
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
  int functos = 0;
  int ret_value = 0;

  std::istream& in;
  std::ostream& out;
  run_options options;
  long long token_count = 0;
  int nest_depth = 0;

  // Interned texts, and the caches of pure functions of the cursor.
  std::vector<text_info> texts;
  std::deque<std::string> text_store;  // never moves a text once stored
  std::unordered_map<std::string_view, int> text_ids;
  token_entry* token_cache = nullptr;   // one entry per text position
  scan_end* eob_cache = nullptr;        // find_eob from a position
  scan_end* increment_cache = nullptr;  // the pass over a `for` increment
  uint16_t* paren_cache = nullptr;      // skip_past_paren from a position, plus one

  void prepare_caches();                  // sized to the loaded text
  void set_text(std::string_view bytes);  // loads a text as the loader would, for in-process use
  // Bumped whenever what a name resolves to may change: a local pushed or
  // named, a frame entered or left, a global declared.
  unsigned scope_generation = 1;
  void scope_changed() { ++scope_generation; }

  int intern(std::string_view text);
  int name_of(const char* s);  // the name id of a text, interning it
  void set_token(int id);      // make an interned text the current token

  // Driver (interpreter.cpp).
  int execute();  // pre-scan and call main; returns the exit status
  void prescan();
  void decl_global();
  const char* find_func(const char* name);

  // Statements and calls (interpreter.cpp).
  void interp_block();
  void exec_if();
  void exec_while();
  void exec_do();
  void exec_for();
  void find_eob();
  char* keyword_start();
  void call();
  void get_args();
  void get_params();
  void func_ret();
  void func_push(int i);
  int func_pop();

  // Variable store (interpreter.cpp).
  int is_var(const char* s);
  int find_var(const char* s);
  void assign_var(const char* var_name, int value);
  void local_push(const var_type& i);
  void decl_local();
  var_type* find_slot(int name);  // by name id; nullptr when there is none
  var_type* search_slot(int name);

  // Tokenizer (get_token.cpp; the cached path inline below).
  inline int get_token();
  int read_token();
  void count_token();
  void putback();
  void next_token_passing();    // get_token for loops that pass tokens over
  bool stuck() const;           // the token is the empty one at a character that starts none
  bool next_token_is_assign();  // peeks at the token at the cursor
  void skip_past_paren();
  char* pass_to_depth_zero(char open, char close);
  bool replay_scan(scan_end* cache);
  void remember_scan(scan_end* cache, const char* start, const char* last);

  // Evaluator (get_token.cpp).
  void eval_exp(int& value);
  void eval_exp0(int& value);
  void eval_exp1(int& value);
  [[gnu::always_inline]] inline void eval_exp2(int& value);
  [[gnu::always_inline]] inline void eval_exp3(int& value);
  [[gnu::always_inline]] inline void eval_exp4(int& value);
  [[gnu::always_inline]] inline void eval_exp5(int& value);
  void atom(int& value);

  // Error reporter (get_token.cpp).
  [[noreturn]] void sntx_err(int error);

  // Built-ins (stdlibf2.cpp).
  int call_getche();
  int call_putch();
  int call_puts();
  int print();
  int getnum();
  void check_output();

 private:
  void scan_token();
  void read_string_literal();
  void read_word();
  void skip_comment();
};

inline int interp_state::get_token() {
  if (options.max_tokens) count_token();
  if constexpr (CACHES) {
    const token_entry& entry = token_cache[prog - p_buf.get()];
    if (entry.next_plus1) {
      token = entry.str;
      token_id = entry.text;
      token_type = entry.type;
      tok = entry.tok;
      prog = p_buf.get() + entry.next_plus1 - 1;
      return token_type;
    }
  }
  return read_token();
}

// RAII count of native recursion levels; reports NEST_TOO_DEEP past the limit.
struct nest_guard {
  explicit nest_guard(interp_state& s) : state(s) {
    if (++state.nest_depth > NEST_LIMIT) state.sntx_err(NEST_TOO_DEEP);
  }
  ~nest_guard() { --state.nest_depth; }
  nest_guard(const nest_guard&) = delete;
  nest_guard& operator=(const nest_guard&) = delete;
  interp_state& state;
};

// Character classes and lookups (get_token.cpp).
int isdelim(char c);
int iswhite(char c);
int look_up(char* s);
int internal_func(const char* s);
extern const intern_func_type intern_func[];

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
int load_program(char* p, const char* fname);

// Whole runs. morvel_main is the command line's driver; run_source runs a
// text already in memory as if it had been loaded from a file.
int morvel_main(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                const run_options& opts = {});
int run_source(std::string_view text, std::istream& in, std::ostream& out, const run_options& opts = {});

}  // namespace morvel
