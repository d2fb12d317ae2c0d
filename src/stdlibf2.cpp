// The built-in functions. Each handler is entered with the cursor just
// after the function's name and reads its own argument list from the text.
#include <cstring>

#include "morvel.h"

namespace morvel {

const intern_func_type intern_func[] = {
    {"getche", &interp_state::call_getche}, {"putch", &interp_state::call_putch},
    {"puts", &interp_state::call_puts},     {"print", &interp_state::print},
    {"getnum", &interp_state::getnum},      {"", nullptr},
};

int internal_func(const char* s) {
  for (int i = 0; *intern_func[i].f_name; ++i)
    if (std::strcmp(intern_func[i].f_name, s) == 0) return i;
  return -1;
}

// Output that can no longer be written ends the run as a failure, so that a
// program printing into a closed pipe does not run on unseen.
void interp_state::check_output() {
  if (!out) throw run_exit{EXIT_FAILURE_STATUS};
}

int interp_state::call_getche() {
  int ch = in.get();  // end of input gives -1
  skip_past_paren();
  return static_cast<signed char>(ch);
}

int interp_state::call_putch() {
  int value = 0;
  eval_exp(value);
  out.put(static_cast<char>(value));
  check_output();
  return value;
}

int interp_state::call_puts() {
  get_token();
  if (*token != '(') sntx_err(PAREN_EXPECTED);
  get_token();
  if (token_type != STRING) sntx_err(QUOTE_EXPECTED);
  out << token << '\n';
  check_output();
  get_token();
  if (*token != ')') sntx_err(PAREN_EXPECTED);
  get_token();
  if (*token != ';') sntx_err(SEMI_EXPECTED);
  putback();
  return 0;
}

int interp_state::print() {
  get_token();
  if (*token != '(') sntx_err(PAREN_EXPECTED);
  get_token();
  if (token_type == STRING) {
    out << token << ' ';
  } else {
    putback();
    int value = 0;
    eval_exp(value);
    out << value << ' ';
  }
  check_output();
  get_token();
  if (*token != ')') sntx_err(PAREN_EXPECTED);
  get_token();
  if (*token != ';') sntx_err(SEMI_EXPECTED);
  putback();
  return 0;
}

// The whole line is consumed, in constant memory however long it is; its
// first INPUT_LINE_SIZE - 1 characters are converted.
int interp_state::getnum() {
  char line[INPUT_LINE_SIZE];
  int len = 0;
  for (int ch; (ch = in.get()) != std::char_traits<char>::eof() && ch != '\n';)
    if (len < INPUT_LINE_SIZE - 1) line[len++] = static_cast<char>(ch);
  line[len] = 0;
  skip_past_paren();
  return leading_int(line);
}

}  // namespace morvel
