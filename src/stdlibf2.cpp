// The built-in functions, and the host's. Each handler is entered with the
// cursor just after the function's name and reads its own argument list
// from the text.
#include <charconv>
#include <cstring>

#include "interp.h"

namespace morvel {

// ORDER intern_func: a text's `builtin` is its row here.
const intern_func_type intern_func[BUILTIN_COUNT + 1] = {
    {"getche", &interp_state::call_getche}, {"putch", &interp_state::call_putch},
    {"puts", &interp_state::call_puts},     {"print", &interp_state::print},
    {"getnum", &interp_state::getnum},      {"", nullptr},
};

int internal_func(const char* s) {
  for (int i = 0; *intern_func[i].f_name; ++i)
    if (std::strcmp(intern_func[i].f_name, s) == 0) return i;
  return -1;
}

int interp_state::call_getche() {
  int ch = read_byte();  // end of input gives -1
  skip_past_paren();
  return static_cast<signed char>(ch);
}

int interp_state::call_putch() {
  int value = 0;
  eval_exp(value);
  char ch = static_cast<char>(value);
  emit(&ch, 1);
  return value;
}

// puts and print end alike: `)`, then a `;` that is left to the statement.
void interp_state::closing_paren_and_semicolon() {
  get_token();
  if (*token != ')') sntx_err(PAREN_EXPECTED);
  get_token();
  if (*token != ';') sntx_err(SEMI_EXPECTED);
  putback();
}

int interp_state::call_puts() {
  get_token();
  if (*token != '(') sntx_err(PAREN_EXPECTED);
  get_token();
  if (token_type != STRING) sntx_err(QUOTE_EXPECTED);
  std::string line = std::string(token) + '\n';
  emit(line.data(), line.size());
  closing_paren_and_semicolon();
  return 0;
}

int interp_state::print() {
  get_token();
  if (*token != '(') sntx_err(PAREN_EXPECTED);
  get_token();
  if (token_type == STRING) {
    std::string piece = std::string(token) + ' ';
    emit(piece.data(), piece.size());
  } else {
    putback();
    int value = 0;
    eval_exp(value);
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
    *end++ = ' ';
    emit(digits, static_cast<std::size_t>(end - digits));
  }
  closing_paren_and_semicolon();
  return 0;
}

// The whole line is consumed, in constant memory however long it is; its
// first INPUT_LINE_SIZE - 1 characters are converted.
int interp_state::getnum() {
  char line[INPUT_LINE_SIZE];
  int len = 0;
  for (int ch; (ch = read_byte()) != -1 && ch != '\n';)
    if (len < INPUT_LINE_SIZE - 1) line[len++] = static_cast<char>(ch);
  line[len] = 0;
  skip_past_paren();
  return leading_int(line);
}

// name(arg, ...): zero or more comma-separated expressions, the cursor
// left after the `)` as a call of the program's own leaves it.
int interp_state::call_host(int index) {
  const morvel_host_function& host = config().hosts[static_cast<std::size_t>(index)];
  int args[ARG_SLOTS];
  int count = 0;
  get_token();
  if (*token != '(') sntx_err(PAREN_EXPECTED);
  get_token();
  if (*token != ')') {
    putback();
    do {
      if (count == ARG_SLOTS) sntx_err(PARAM_ERR);
      int value = 0;
      eval_exp(value);
      args[count++] = value;
      get_token();
    } while (*token == ',');
    if (*token != ')') sntx_err(PAREN_EXPECTED);
  }
  if (host.arity != -1 && host.arity != count) sntx_err(PARAM_ERR);
  int fail = 0;
  int result = host.fn(host.ctx, args, count, &fail);
  if (fail) sntx_err(HOST_FAILED);
  return result;
}

}  // namespace morvel
