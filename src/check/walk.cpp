// The walk of function bodies (walk.h). It reads each body as C reads it,
// with C's tokens (scan_c), and at each construct asks how morvel reads
// the same text:
// - the statement loop runs a braced block; a body that is not a block is
//   run as one statement, and skipping it reads on to the next `}`;
// - `return` ends only the block it stands in;
// - the evaluator knows `=`, one relational operator per level, `+ - * /
//   %`, one sign, parentheses, calls, numbers and character constants;
// - after a comment the tokenizer skips no white space: the empty token
//   there is a relational operator, or no operand at all.
// Each finding names its cause; the walk then goes on as the programmer
// meant, so that one mistake gives one finding.
#include "check/walk.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "interp.h"  // NEST_LIMIT, this build's

namespace morvel::check {
namespace {

constexpr int DEPTH_MAX = 300;                     // nesting the walk follows; deeper text is left unchecked
// 32 << 10 is 32768 bytes. Depth adds it to stack_floor_ and stops the walk when a frame lies
// below the sum.
constexpr std::uintptr_t STACK_MARGIN = 32 << 10;  // room kept below the deepest level, for the findings

// What the walk stands in, kept as a stack in ctx_. loop and do_body decide the findings about
// returns and about locals in loops; bare and unbraced mark places where braces and levels no
// longer match, which silences the after-return check.
enum class Ctx { body, if_block, else_block, loop, do_body, bare, unbraced };

// The tokenizer hands these over as identifiers, so statement() and name() must sort them out
// before they take a word for a variable or a call.
const char* const c_keywords[] = {
    "void",     "break",  "continue", "switch",   "case",     "default", "goto",   "long",  "short",
    "unsigned", "signed", "float",    "double",   "const",    "static",  "struct", "union", "enum",
    "typedef",  "sizeof", "extern",   "register", "volatile", "auto",    "bool"};

bool is_c_keyword(const std::string& w) {
  return std::find_if(std::begin(c_keywords), std::end(c_keywords), [&](const char* k) { return w == k; }) !=
         std::end(c_keywords);
}

// The loop trusts builtin_names to hold five entries; a sixth would not be found until the bound
// grows with it. Callers test only the sign of the result.
int builtin_index(const std::string& w) {
  for (int i = 0; i < 5; ++i)
    if (w == builtin_names[i]) return i;
  return -1;
}

// A comparison carries a code from LT to NE in first, so a code placed between those two would
// count as a comparison as well. The last test keeps a comma out.
bool is_relational(const Token& t) {
  return t.kind == Kind::delimiter && t.first >= LT && t.first <= NE && t.text.size() <= 2 &&
         t.text[0] != ',';
}

// += and -= pass: two characters, the second an =. A token of three characters fails the size
// test, and one that begins with = is no compound assignment.
bool is_compound(const Token& t) {
  return t.kind == Kind::c_only && t.text.size() == 2 && t.text[1] == '=' && t.text[0] != '=';
}

// The value of a C escape in a character constant, or -1.
int escape_value(char c) {
  switch (c) {
    case 'n': return 10;
    case 't': return 9;
    case 'r': return 13;
    case '0': return 0;
    case '\\': return 92;
    case '\'': return 39;
    case '"': return 34;
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'v': return 11;
    // -1 tells char_constant() to report the escape without offering a number for it.
    default: return -1;
  }
}

// "(" + s + ")", built by appending: g++ 12 warns wrongly about operator+ here.
std::string wrapped(const char* before, const std::string& s, const char* after) {
  std::string r(before);
  r.append(s).append(after);
  return r;
}

// A recursive descent over one function body. run() starts it, block() and statement() take the
// statements, and expression() goes down through relation(), sum(), product() and unary() to
// primary(). A method is entered with tok_ on its first token and leaves tok_ on the first one it
// did not use. Spans and fixes are offsets into the loaded text. Once stop_ is set the methods
// unwind without reporting. An object serves a single run().
class Walker {
 public:
  // function is an index into outline.functions(). The text, the outline and the findings are held
  // by reference and must outlive the walk.
  Walker(const Lines& text, const Outline& outline, Findings& out, int function, std::uintptr_t stack_floor)
      : text_(text), outline_(outline), out_(out), function_(function), stack_floor_(stack_floor) {}

  void run() {
    const Function& f = outline_.functions()[static_cast<std::size_t>(function_)];
    // The scan starts right behind the parameter list, not at the brace, so that a comment between
    // ) and { shows up as a gap. If it lands anywhere but on the body's {, the walk starts at the
    // brace itself.
    tok_ = scan_c(text_, f.parameter_list.end);
    if (tok_.start != f.body_open) tok_ = scan_c(text_, f.body_open);
    if (tok_.gap) comment_gap(nullptr);  // the call reads the empty token as the whole body
    block(Ctx::body);
    // This comes after the block, because the balance of quoted braces is known only when the
    // whole body has been read.
    quoted_braces();
  }

  // A brace in a character constant or at a string's start counts as a
  // brace for the pre-scan (and for a skipped block): one that is not
  // matched moves where morvel thinks the function ends.
  void quote(const Token& t) {
    // A string's text begins after its opening quote, so text[0] is its first character; an empty
    // string gives 0, which is no brace.
    char c = t.kind == Kind::string ? (t.text.empty() ? 0 : t.text[0]) : t.first;
    if (c != '{' && c != '}') return;
    // A balance of 0 means that a new run begins here. After '{' '}' '{' the balance has gone 1,
    // 0, 1, and first_quoted_ is the third constant, the one left unmatched.
    if (quoted_balance_ == 0) first_quoted_ = t;
    quoted_balance_ += c == '{' ? 1 : -1;
  }

  void quoted_braces() {
    if (quoted_balance_ == 0 || stop_) return;
    const Function& f = outline_.functions()[static_cast<std::size_t>(function_)];
    // The balance moves by one and cannot change sign without touching 0, where first_quoted_ is
    // set anew. So its sign tells which brace first_quoted_ is, and the message and the fix may
    // rely on that.
    bool opens = quoted_balance_ > 0;
    // True when the pre-scan found no end for this function and nothing follows the last token
    // walked: no later function can be lost then, and the finding drops to a note.
    bool last = f.body_close == NO_OFFSET && f.whole.end >= text_.size() &&
                scan_c(text_, last_end_).kind == Kind::finished;
    Finding& finding =
        report(opens && !last ? MORVEL_SEVERITY_ERROR : MORVEL_SEVERITY_NOTE, "brace-constant",
               first_quoted_.start, first_quoted_.end,
               std::string("morvel's pre-scan counts this ") + (opens ? "{" : "}") + " as a brace: " +
                   (opens ? "the functions after this one are read as part of it and never registered."
                          : "it ends the function there, and a skipped block ends at it.") +
                   " Write the character's number.");
    // A number can stand in for a character constant, not for a brace inside a string, so a string
    // gets no fix. 123 and 125 are the character codes of { and }.
    if (first_quoted_.kind == Kind::char_constant && first_quoted_.text.size() == 1)
      replace(finding, first_quoted_.start, first_quoted_.end, opens ? "123" : "125");
  }

 private:
  // The stretch of source an expression covers, end exclusive. Fixes copy it or replace it. empty
  // means that no operand was read there, and single that the text can go into a larger expression
  // without parentheses.
  struct Expr {
    std::size_t start = 0, end = 0;
    bool empty = true;
    bool single = false;  // one name or number, nothing else
  };

  // An empty expression where the cursor stands.
  Expr here() const {
    Expr e;
    e.start = e.end = tok_.start;
    return e;
  }

  // A guard placed at the top of the methods that recurse. It counts a level for as long as it
  // lives, and stops the walk when the levels or the stack run out. It cannot make its method
  // return, so the method has to look at stop_ itself.
  struct Depth {
    explicit Depth(Walker& w) : walker(w) {
      // The increment is in the left operand of ||, so it takes place whatever the test gives, and
      // the destructor's decrement always has its match. The second test relies on a stack that
      // grows downwards: a deeper frame has a lower address.
      bool deep =
          ++walker.depth_ > DEPTH_MAX ||
          reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < walker.stack_floor_ + STACK_MARGIN;
      if (deep && !walker.stop_) walker.too_deep();
    }
    ~Depth() { --walker.depth_; }
    Walker& walker;
  };

  // ---- Tokens ----
  void next() {
    // last_end_ is saved before the new token is read. Fixes and spans end there, at the last
    // token used, and so leave out the white space and comments that follow it.
    last_end_ = tok_.end;
    tok_ = scan_c(text_, tok_.end);
    // morvel_end beyond end means that morvel's word goes on where C's has ended.
    if (tok_.morvel_end > tok_.end && (tok_.is_word() || tok_.kind == Kind::number)) runs_on();
  }
  // `else{`: `{`, `}` and `"` end no word for morvel.
  void runs_on() {
    char c = text_.at(tok_.end);
    // Other characters leave without a finding. For else{ the insertion at tok_.end gives else {
    // and both readings then agree.
    if (c != '{' && c != '}' && c != '"') return;
    Finding& f = report(MORVEL_SEVERITY_ERROR, "word-runs-on", tok_.start, tok_.morvel_end,
                        "morvel reads `" + source(tok_.start, tok_.morvel_end) +
                            "` as one word: only spaces, operators and ;,() end a word, not " +
                            std::string(1, c) + ". Put a space after " + tok_.text + ".");
    replace(f, tok_.end, tok_.end, " ");
  }
  // next() where the token read stands inside an expression: the empty
  // token morvel reads after a comment changes it.
  void next_in_expression(bool operand) {
    // operand tells what is due at the new position. Where an operand is due, the empty token
    // takes its place and morvel reports an error of its own; after a complete operand it passes
    // for a comparison, and no such message is expected.
    next();
    if (!tok_.gap) return;
    if (tok_.is(')')) return;  // an empty relation before `)` keeps its value
    comment_gap(operand ? (expression_start_ ? says::no_expression : says::syntax) : nullptr);
  }
  void comment_gap(const char* says) {
    // The same gap can be looked at by more than one caller, so a comment that already has this
    // finding is passed over. The look-up uses comment_start because the finding is filed under
    // it.
    if (out_.has("comment-placement", tok_.comment_start)) return;
    std::string what = says ? "" : " Here it counts as a comparison and drops the operand after it.";
    report(MORVEL_SEVERITY_ERROR, "comment-placement", tok_.comment_start, tok_.start,
           "morvel reads the place right after a comment as an empty token, which changes an expression "
           "or a statement's structure; put comments between statements." +
               what,
           says);
  }
  // This matches characters morvel has as delimiters of their own. [ and & come as C-only tokens
  // and have to be asked for with c_op().
  bool punct(char c) const {
    return tok_.kind == Kind::delimiter && tok_.first == c && tok_.text.size() == 1;
  }
  bool c_op(const char* op) const { return tok_.kind == Kind::c_only && tok_.text == op; }
  bool keyword(Code code) const { return tok_.kind == Kind::keyword && tok_.code == code; }
  // stop_ counts as the end of the text, so the loops that read tokens up to some mark also finish
  // once the walk has stopped.
  bool ended() const { return tok_.kind == Kind::finished || stop_; }
  std::string source(std::size_t a, std::size_t b) const {
    // The test matters because the offsets are unsigned: with b below a, b - a would wrap round
    // and substr() would give the rest of the text.
    return b > a ? text_.loaded().substr(a, b - a) : std::string();
  }
  std::string line_of(std::size_t offset) const { return std::to_string(text_.line_of(offset)); }

  // Nothing more is reported once the walk has stopped: what follows a
  // missing brace or too deep a nesting is not read as written.
  Finding& report(morvel_severity s, const char* id, std::size_t a, std::size_t b, std::string message,
                  const char* says = nullptr) {
    // A caller may go on to attach a fix to ignored_ without a test of its own. The list does not
    // grow here, which is why callers compare a saved index with its size before they use it.
    if (stop_) return ignored_;
    ++reported_;
    // The reference serves a fix attached at once. Callers that walk on first keep the index into
    // list() and fetch the finding again, since more findings may be added in between.
    return out_.add(s, id, a, b, std::move(message), says);
  }

  // ---- Statements ----

  // A `{` ... `}` block, tok_ on the `{`.
  void block(Ctx kind) {
    Depth depth(*this);
    std::size_t open = tok_.start;
    ctx_.push_back(kind);
    next();
    while (!ended() && !tok_.is('}')) {
      // Tested before statement(), which would take the header for a declaration. When it is true,
      // stop_ is set, and the entry left on ctx_ is not looked at again.
      if (function_header()) return;
      statement();
    }
    ctx_.pop_back();
    if (stop_) return;
    if (tok_.kind == Kind::finished) {
      // An unclosed comment swallows the closing braces too, so a missing-brace finding would
      // blame the wrong place.
      if (!tok_.comment_unclosed) text_ended(open, kind);  // else the comment's own finding
      return;
    }
    next();
  }

  // A line that starts a function, in column 1, while a body is open: the
  // body lacks its closing braces.
  bool function_header() {
    if (tok_.kind != Kind::keyword || (tok_.code != INT && tok_.code != CHAR)) return false;
    // Column 1 is what tells a function from a local here, together with the name and the ( behind
    // it: int a; at the start of a line fails for want of the (.
    if (text_.line_start(tok_.start) != tok_.start) return false;
    // The look ahead scans from offsets and leaves tok_ alone, so a false result costs the caller
    // nothing.
    Token name = scan_c(text_, tok_.end);
    if (name.kind != Kind::identifier) return false;
    Token paren = scan_c(text_, name.end);
    if (!paren.is('(')) return false;
    std::size_t missing = ctx_.size();
    const Function& f = outline_.functions()[static_cast<std::size_t>(function_)];
    // With no main in the outline, main may be among the functions swallowed here, so the finding
    // also carries what morvel says when it finds none.
    bool main_lost = outline_.function_named("main") < 0;
    Finding& finding = report(
        MORVEL_SEVERITY_ERROR, "missing-brace", tok_.start, name.end,
        "the body of " + outline_.symbols()[static_cast<std::size_t>(f.symbol)].spelling + " (line " +
            line_of(f.body_open) + ") is still open where this function begins: " + std::to_string(missing) +
            " closing brace(s) missing, so morvel reads this function as part of it "
            "and never registers it.",
        main_lost ? says::no_main : nullptr);
    std::string braces;
    for (std::size_t i = 0; i < missing; ++i) braces += "}\r\n";
    replace(finding, tok_.start, tok_.start, braces);
    // stop_ is set after the report, as in too_deep() and text_ended(): report() is mute once it
    // is set.
    stop_ = true;
    return true;
  }

  void too_deep() {
    report(MORVEL_SEVERITY_NOTE, "deep-nesting", tok_.start, tok_.end,
           "the text is nested more than " + std::to_string(DEPTH_MAX) +
               " levels deep here: the check follows it no further (morvel stops at " +
               thousands(NEST_LIMIT) + " levels of statements and expressions in all).");
    stop_ = true;
  }

  void text_ended(std::size_t open, Ctx kind) {
    std::size_t missing = 1;
    for (Ctx c : ctx_)
      if (c != Ctx::unbraced) ++missing;
    // If nothing but the function's own brace is missing, the end of the text closes the body in
    // its stead, which earns a warning and not an error.
    bool only_body = missing == 1 && kind == Ctx::body;
    std::string braces;
    for (std::size_t i = 0; i < missing; ++i) braces += "\r\n}";
    Finding& f =
        report(only_body ? MORVEL_SEVERITY_WARNING : MORVEL_SEVERITY_ERROR, "missing-brace", open, open + 1,
               "the text ends before this { is closed: " + std::to_string(missing) +
                   " closing brace(s) missing. morvel ends the block at the end of the text" +
                   (only_body ? "." : ", and a loop cut off there does not run as written."),
               kind == Ctx::do_body ? says::while_expected : nullptr);
    replace(f, text_.size(), text_.size(), braces + "\r\n");
    stop_ = true;
  }

  void statement() {
    Depth depth(*this);
    if (stop_) return;
    // State of the current statement. The start tells whether a ++ or a print is the whole
    // statement, and the count tells whether a finding has been made since, so that follow-up
    // errors can be held back. A nested statement overwrites both and does not restore them.
    statement_start_ = tok_.start;
    reported_at_start_ = reported_;
    unclosed_ = false;
    switch (tok_.kind) {
      case Kind::block:
        if (tok_.first == '{') return nested_block();
        break;
      case Kind::keyword: return keyword_statement();
      case Kind::identifier:
        // This must come before the expression, or break; would be reported as an unknown
        // variable.
        if (is_c_keyword(tok_.text)) return c_keyword();
        return expression_statement();
      case Kind::delimiter:
        if (punct(';')) return next();
        return expression_statement();
      case Kind::string:  // passed over by the statement loop, as C evaluates it for nothing
        // The pre-scan pass over the text reports the open quote, so the walk only looks for a
        // place to go on.
        if (tok_.unclosed) return skip_statement();
        quote(tok_);
        next();
        if (punct(';')) next();
        return;
      default: return expression_statement();
    }
    next();
  }

  void keyword_statement() {
    switch (tok_.code) {
      case INT:
      case CHAR: return declaration();
      case IF: return if_statement();
      case WHILE: return while_statement();
      case DO: return do_statement();
      case FOR: return for_statement();
      case RETURN: return return_statement();
      case ELSE: return stray_else();
      default:  // end
        next();
        if (punct(';')) next();
    }
  }

  void nested_block() {
    std::size_t open = tok_.start;
    Finding& f = report(MORVEL_SEVERITY_ERROR, "nested-block", open, open + 1,
                        "a { inside a block opens no level of its own in morvel: its } ends the whole "
                        "enclosing block, and what follows is read as the block's end. Leave the braces "
                        "out.");
    // The index of the finding just added. block() may add more to the list, so the finding is
    // fetched again by this index afterwards.
    std::size_t at = out_.list().size() - 1;
    block(Ctx::bare);
    if (stop_) return;
    Finding& again = out_.list()[at];
    (void)f;
    // After a closed block last_end_ lies just past its }. With { x = 1; } at offset 10 last_end_
    // is 20 and close is 19, and the fix puts the text from 11 to 19 in place of the whole.
    std::size_t close = last_end_ - 1;
    replace(again, open, last_end_, source(open + 1, close));
  }

  void c_keyword() {
    std::size_t start = tok_.start;
    const std::string word = tok_.text;
    if (word == "void") {
      report(MORVEL_SEVERITY_ERROR, "void", start, tok_.end,
             "morvel has no void: a function is int or char and gives its value with return.");
    } else {
      report(MORVEL_SEVERITY_ERROR, "unsupported-keyword", start, tok_.end,
             "morvel has no " + word +
                 ": it reads it as a variable's name. Its statements are if, else, while, do, for, return "
                 "and end.",
             says::not_variable);
    }
    skip_statement();
  }

  // Recovery: past the next `;`, or up to a brace.
  void skip_statement() {
    while (!ended() && !tok_.is('}') && !tok_.is('{') && !punct(';')) next();
    // Only a ; is used up. A brace stays for block(), so after switch (x) the walk goes on at the
    // { and reads what is inside.
    if (punct(';')) next();
  }

  void stray_else() {
    report(MORVEL_SEVERITY_ERROR, "stray-else", tok_.start, tok_.end,
           "this else follows no if block: morvel skips the block after it without a word.");
    next();
    // The part after the else is walked all the same, so that mistakes inside it are found in the
    // same pass.
    body(Ctx::else_block, "else");
  }

  // A body: a braced block, else the one statement morvel would run.
  void body(Ctx kind, const char* what) {
    if (tok_.is('{')) {
      if (tok_.gap) comment_gap(nullptr);
      return block(kind);
    }
    if (ended()) return;
    std::size_t start = tok_.start;
    // The index the next finding will get. It is used below, once statement() has read to the end
    // and the extent of the fix is known.
    std::size_t at = out_.list().size();
    // Under a constant true condition the body is never skipped: it runs as C.
    bool harmless = always_ && kind != Ctx::do_body && kind != Ctx::else_block;
    report(harmless ? MORVEL_SEVERITY_NOTE : MORVEL_SEVERITY_ERROR, "unbraced-body", start, tok_.end,
           std::string("the body of ") + what +
               " must be a braced block in morvel: run, it is one statement; skipped, morvel reads on to the "
               "next } and leaves the rest of the enclosing block out.",
           kind == Ctx::do_body ? says::while_expected : nullptr);
    // This notes only that the braces are missing. That the statement is in a loop is recorded by
    // the caller, which has pushed loop or do_body already, and in_loop() finds it further down
    // the stack.
    ctx_.push_back(Ctx::unbraced);
    statement();
    ctx_.pop_back();
    if (at < out_.list().size())
      replace(out_.list()[at], start, last_end_, wrapped("{ ", source(start, last_end_), " }"));
  }

  void declaration() {
    std::size_t start = tok_.start;
    std::string type = tok_.text;
    // The names and the values are gathered apart, because the fix has to declare all the
    // variables first and assign afterwards.
    std::vector<std::pair<std::string, std::string>> assigned;  // name, value
    std::vector<std::string> names;
    std::size_t initialiser = NO_OFFSET;
    next();
    for (;;) {
      if (tok_.kind == Kind::keyword) {
        report(MORVEL_SEVERITY_ERROR, "reserved-name", tok_.start, tok_.end,
               "`" + tok_.text + "` is a keyword in morvel: a variable of that name can never be used.");
      } else if (punct('*') || c_op("&")) {
        report(MORVEL_SEVERITY_ERROR, "pointer", tok_.start, tok_.end,
               "morvel has no pointers: variables are int or char, and hold a number.", says::semicolon);
        // What follows a * or & is not read as a list of names, so that one mistake does not set
        // off several findings.
        return skip_statement();
      } else if (tok_.kind != Kind::identifier) {
        report(MORVEL_SEVERITY_ERROR, "missing-semicolon", tok_.start, tok_.end,
               "a declaration is a list of names joined by commas, ended by ;.", says::semicolon);
        return skip_statement();
      } else {
        reserved(tok_);
      }
      // The name is copied from the source and not from a key, so the fix keeps the programmer's
      // spelling.
      std::string name = source(tok_.start, tok_.end);
      names.push_back(name);
      next();
      if (c_op("[")) {
        report(MORVEL_SEVERITY_ERROR, "array", tok_.start, tok_.end,
               "morvel has no arrays: declare one variable per value.");
        return skip_statement();
      }
      if (punct('=')) {
        // The finding is placed at the first = of the declaration; the one fix takes care of the
        // others.
        if (initialiser == NO_OFFSET) initialiser = tok_.start;
        next_in_expression(true);
        Expr value = expression();
        assigned.emplace_back(name, source(value.start, value.end));
      }
      if (punct(',')) {
        next();
        continue;
      }
      break;
    }
    if (!punct(';')) {
      // An earlier finding in this statement may well be the reason why the ; was not reached, so
      // the missing ; is reported only when there is none.
      if (reported_ == reported_at_start_)
        report(MORVEL_SEVERITY_ERROR, "missing-semicolon", last_end_, tok_.end,
               "a declaration ends with ; here.", says::semicolon);
      return skip_statement();
    }
    next();
    if (initialiser != NO_OFFSET) {
      // int a = 1, b; leaves names a and b and one assignment, and becomes int a, b; a = 1;. The ;
      // has been read by now, so last_end_ covers the whole declaration.
      std::string fixed = type + " ";
      for (std::size_t i = 0; i < names.size(); ++i) fixed += (i ? ", " : "") + names[i];
      fixed += ";";
      for (auto& [name, value] : assigned) fixed += " " + name + " = " + value + ";";
      Finding& f = report(MORVEL_SEVERITY_ERROR, "initialiser", initialiser, initialiser + 1,
                          "morvel declares variables without initialisers: every variable starts at 0. "
                          "Declare it, then assign it.",
                          says::semicolon);
      replace(f, start, last_end_, fixed);
    }
    if (in_loop() && !out_.has("local-in-loop", start))
      report(MORVEL_SEVERITY_WARNING, "local-in-loop", start, last_end_,
             "a declaration inside a loop adds new locals on every pass, and they stay until the function "
             "returns: after about 200 passes morvel reports too many local variables. Declare them before "
             "the loop.");
  }

  // A variable or parameter that bears a built-in's or a function's name.
  void reserved(const Token& name) {
    std::string key = name_key(name.text);
    if (builtin_index(key) >= 0 || outline_.function_named(key) >= 0)
      report(MORVEL_SEVERITY_ERROR, "reserved-name", name.start, name.end,
             "`" + key + "` is the name of a " + (builtin_index(key) >= 0 ? "built-in" : "function") +
                 ": morvel calls it wherever the name is read, so this variable can be assigned but never "
                 "read. Choose another name.");
  }

  bool in_loop() const {
    // The whole stack is searched, not just its top: a declaration in an if block inside a loop is
    // met on many passes too.
    return std::any_of(ctx_.begin(), ctx_.end(), [](Ctx c) { return c == Ctx::loop || c == Ctx::do_body; });
  }

  // The condition of if, while or do; remembers whether it is a nonzero
  // number, (1) say, under which a body is never skipped.
  void condition() {
    expression_start_ = true;
    // This moves from the keyword to the (, which is not handled apart: expression() reads the
    // bracketed condition as an operand, so its parentheses are part of the span.
    next_in_expression(true);
    Expr e = expression();
    std::string text = source(e.start, e.end);
    // ((1)) is stripped to 1. A text such as (a)+(b) loses brackets that do not belong together,
    // but what remains is no number and fails the test below.
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')')
      text = text.substr(1, text.size() - 2);
    // Digits alone, at least one of them not 0: 1 and 10 pass, 0 and 00 do not. A blank inside the
    // parentheses, as in ( 1 ), makes the test fail.
    always_ = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
              text.find_first_not_of('0') != std::string::npos;
  }

  void if_statement() {
    condition();
    body(Ctx::if_block, "if");
    if (!keyword(ELSE) || stop_) return;
    if (tok_.gap) comment_gap(nullptr);
    std::size_t else_at = tok_.start;
    next();
    if (tok_.is('{')) {
      if (tok_.gap) comment_gap(nullptr);
      return block(Ctx::else_block);
    }
    if (!keyword(IF)) return body(Ctx::else_block, "else");
    // The fix begins at the if and not at the else, so else if (b) { x = 1; } becomes else { if
    // (b) { x = 1; } }.
    std::size_t start = tok_.start;
    std::size_t at = out_.list().size();
    report(MORVEL_SEVERITY_ERROR, "else-if", else_at, tok_.end,
           "morvel's else must be followed by a block: `else if` runs when the first condition is false, but "
           "when it is true, the else skips on to the end of the enclosing block. Write else { if ... }.");
    ctx_.push_back(Ctx::else_block);
    // Longer chains recurse here, and the inner one is wrapped in turn. There is no Depth in this
    // method, but expression() under condition() has one, so the stack is still watched.
    if_statement();
    ctx_.pop_back();
    if (at < out_.list().size())
      replace(out_.list()[at], start, last_end_, wrapped("{ ", source(start, last_end_), " }"));
  }

  void while_statement() {
    condition();
    ctx_.push_back(Ctx::loop);
    body(Ctx::loop, "while");
    ctx_.pop_back();
  }

  void do_statement() {
    next();
    ctx_.push_back(Ctx::do_body);
    body(Ctx::do_body, "do");
    ctx_.pop_back();
    if (stop_) return;
    // The while belongs to the do and has to be used up here; left to the statement loop, it would
    // be read as a loop of its own with its body missing.
    if (!keyword(WHILE)) {
      report(MORVEL_SEVERITY_ERROR, "missing-semicolon", tok_.start, tok_.end,
             "a do body is followed by while and its condition.", says::while_expected);
      return;
    }
    condition();
    // A ; that is left out after the condition is passed over without a finding.
    if (punct(';')) next();
  }

  void for_statement() {
    next();
    if (!punct('(')) return skip_statement();
    std::size_t header = tok_.start;
    next();
    if (punct(';')) {
      // With for (;i < 9; ...) the character stepped over is the i, and the condition changes its
      // meaning. The blank put in after the ; is lost in its place.
      char after = text_.at(tok_.end);
      if (!is_white(after)) {
        Finding& f = report(MORVEL_SEVERITY_ERROR, "for-clause", tok_.start, tok_.end + 1,
                            "after an empty clause morvel steps over the ; and the character after it: "
                            "put a space after this ;.",
                            after == ';' || after == ')' ? says::semicolon : says::syntax);
        replace(f, tok_.end, tok_.end, " ");
      }
      next();
    } else {
      for_clause(';');
    }
    if (punct(';')) {
      // The finding spans from the ( to the second ;, so that the reader sees the empty condition
      // in its header.
      report(MORVEL_SEVERITY_ERROR, "for-clause", header, tok_.end,
             "an empty condition counts as false in morvel: the body never runs. Write the condition.");
      next();
    } else {
      for_clause(';');
    }
    // The third clause may be empty, and then the ) follows at once and there is nothing to read.
    if (!punct(')')) for_clause(')');
    else next();
    ctx_.push_back(Ctx::loop);
    body(Ctx::loop, "for");
    ctx_.pop_back();
  }

  void for_clause(char end) {
    expression_start_ = true;
    // The caller came here with plain next(), which does not look for gaps, so a comment at the
    // start of a clause has to be noticed here.
    if (tok_.gap) comment_gap(says::no_expression);
    expression();
    if (tok_.kind == Kind::delimiter && tok_.first == end) return next();
    if (end == ')') unbalanced_close("for");
    else if (reported_ == reported_at_start_)
      report(MORVEL_SEVERITY_ERROR, "missing-semicolon", last_end_, tok_.end,
             "the clauses of a for header are separated by ;.", says::semicolon);
    while (!ended() && !punct(end) && !tok_.is('{') && !tok_.is('}')) next();
    if (punct(end)) next();
  }

  void return_statement() {
    std::size_t start = tok_.start;
    expression_start_ = true;
    next_in_expression(true);
    // return; has no expression, and reading one would report a missing operand.
    if (!punct(';')) expression();
    if (punct(';')) next();
    else if (reported_ == reported_at_start_)
      report(MORVEL_SEVERITY_ERROR, "missing-semicolon", last_end_, tok_.end, "return ends with ;.",
             says::semicolon);
    // The search runs from the innermost entry outwards, so if blocks between the return and its
    // loop do not matter, and of two nested loops the inner one chooses the message.
    auto inner =
        std::find_if(ctx_.rbegin(), ctx_.rend(), [](Ctx c) { return c == Ctx::loop || c == Ctx::do_body; });
    if (inner != ctx_.rend()) {
      bool in_do = *inner == Ctx::do_body;
      // The finding covers the word return itself, six characters.
      report(MORVEL_SEVERITY_ERROR, in_do ? "return-in-do" : "return-in-loop", start, start + 6,
             in_do ? "a return inside a do body ends only the body: morvel then expects while and finds the "
                     "rest of the body."
                   : "a return inside a loop body ends only that pass of the body: morvel tests the loop's "
                     "condition again and goes on looping. End the loop by its condition, then return.",
             in_do ? says::while_expected : nullptr);
      // The code that runs on after a return in a loop is part of what this finding says, so the
      // check below is left out.
      return;
    }
    runs_on_after_return(start);
  }

  // After a return in nested blocks, morvel reads on: each block around
  // it ends at the next `}`, so anything but `}` and else parts runs.
  void runs_on_after_return(std::size_t start) {
    // The blocks around the return, less the function's own body. In if (a) { if (b) { return 1; }
    // x = 2; } y = 3; there are 2: the first } leaves 1, then x = 2 is met and reported. y = 3
    // stands behind the } that brings levels to 0.
    std::size_t levels = ctx_.size() - 1;
    if (levels == 0) return;
    if (std::any_of(ctx_.begin(), ctx_.end(), [](Ctx c) { return c == Ctx::unbraced || c == Ctx::bare; }))
      return;
    // A copy, so that the look ahead leaves the walk where it is.
    Token t = tok_;
    while (levels > 0 && t.kind != Kind::finished) {
      if (t.is('}')) {
        --levels;
        t = scan_c(text_, t.end);
      } else if (t.kind == Kind::keyword && t.code == ELSE) {
        t = scan_c(text_, t.end);
        if (!t.is('{')) return;
        // An else block that belongs to a branch just taken is skipped by morvel as well, so its
        // contents are stepped over in one go.
        t = scan_c(text_, past_braces(t.start));
      } else {
        report(MORVEL_SEVERITY_WARNING, "after-return", t.start, text_.line_end(t.start),
               "morvel's return ends only the block it stands in: after the return on line " +
                   line_of(start) +
                   ", this code is still run, where C would have left the function. Put the return last.");
        return;
      }
    }
  }

  // Where a block from its `{` ends, braces counted as C counts them.
  std::size_t past_braces(std::size_t open) const {
    int depth = 0;
    Token t = scan_c(text_, open);
    for (; t.kind != Kind::finished; t = scan_c(text_, t.end)) {
      if (t.is('{')) ++depth;
      // The decrement takes place only at a }, and the result is the offset just past the } that
      // matches. A block that is never closed gives the end of the text.
      if (t.is('}') && --depth == 0) return t.end;
    }
    return t.end;
  }

  void expression_statement() {
    expression_start_ = true;
    Expr e = expression();
    (void)e;
    if (punct(';')) return next();
    if (unclosed_) return skip_statement();  // the string's own finding
    if (ended() || tok_.is('}') || tok_.is('{')) {
      // At a brace nothing is skipped: the finding is an empty span right after the last token,
      // and block() goes on with the brace.
      if (reported_ == reported_at_start_)
        report(MORVEL_SEVERITY_ERROR, "missing-semicolon", last_end_, last_end_, "a statement ends with ;.",
               says::semicolon);
      return;
    }
    if (punct(')')) unbalanced_close("statement");
    else if (reported_ == reported_at_start_)
      report(MORVEL_SEVERITY_ERROR, "missing-semicolon", tok_.start, tok_.end,
             "morvel expects ; here: an expression statement ends with ;.", says::semicolon);
    skip_statement();
  }

  void unbalanced_close(const char* where) {
    report(MORVEL_SEVERITY_ERROR, "unbalanced-paren", tok_.start, tok_.end,
           std::string("this ) closes no ( in the ") + where + ".",
           std::string(where) == "for" ? says::parentheses : says::semicolon);
  }

  // ---- Expressions ----

  Expr expression() {
    Depth depth(*this);
    Expr e;
    e.start = e.end = tok_.start;
    if (stop_) return e;
    if (tok_.kind == Kind::identifier) {
      // One token beyond the name settles it: a single = makes this an assignment, while == leaves
      // it to relation(). Since conditions and arguments are read through expression() too, an
      // assignment is accepted there as well.
      Token after = scan_c(text_, tok_.end);
      if (after.kind == Kind::delimiter && after.first == '=' && after.text == "=") return assignment(e);
    }
    Expr left = relation();
    if (is_compound(tok_)) return compound(left);
    return left;
  }

  Expr assignment(Expr e) {
    Token name = tok_;
    std::string key = name_key(name.text);
    int s = outline_.resolve(key, name.start, true);
    // A name that resolves to something other than a variable cannot be assigned, so it is
    // reported like one that does not resolve.
    bool variable =
        s >= 0 && (outline_.symbols()[static_cast<std::size_t>(s)].kind == SymbolKind::global ||
                   outline_.symbols()[static_cast<std::size_t>(s)].kind == SymbolKind::parameter ||
                   outline_.symbols()[static_cast<std::size_t>(s)].kind == SymbolKind::local);
    if (!variable && !is_c_keyword(key)) unknown_name(name, false);
    next();  // the name
    next_in_expression(true);
    expression_start_ = false;
    // The value is read by expression() again, so in a = b = 1 the inner assignment is the value
    // of the outer one.
    Expr value = expression();
    e.end = value.end;
    e.empty = false;
    return e;
  }

  // x += y: only `=` assigns.
  Expr compound(Expr left) {
    Token op = tok_;
    std::size_t at = out_.list().size();
    report(MORVEL_SEVERITY_ERROR, "compound-assignment", op.start, op.end,
           "morvel has no " + op.text + ": only = assigns. Write x = x " + op.text.substr(0, 1) + " y.",
           says::syntax);
    next_in_expression(true);
    Expr value = expression();
    // The left side is written twice in the fix, which is only done for a plain name or number,
    // and a right side must be there at all.
    if (left.single && !value.empty) {
      std::string name = source(left.start, left.end);
      std::string rhs = source(value.start, value.end);
      // x *= y + 1 has to become x = x * (y + 1); without the parentheses the 1 would be added to
      // the product. For x -= 2 none are needed.
      if (!value.single) rhs = wrapped("(", rhs, ")");
      if (at < out_.list().size())
        replace(out_.list()[at], left.start, value.end,
                name + " = " + name + " " + op.text.substr(0, 1) + " " + rhs);
    }
    left.end = value.end;
    return left;
  }

  Expr relation() {
    Expr e = sum();
    bool related = false, chained_reported = false;
    for (;;) {
      if (is_relational(tok_)) {
        Token op = tok_;
        // This is called while e still ends before the second operator. In a < b < c it covers a <
        // b, and the fix gives (a < b) < c.
        if (related && !chained_reported) chained(e, op);
        chained_reported = chained_reported || related;
        related = true;
        next_in_expression(true);
        Expr right = sum();
        // The maximum keeps the span from shrinking, whatever the right side returned when its
        // operand was missing.
        e.end = std::max(e.end, right.end);
        e.single = false;
      } else if (c_op("&&") || c_op("||")) {
        report(MORVEL_SEVERITY_ERROR, "logical-operator", tok_.start, tok_.end,
               "morvel has no " + tok_.text +
                   (tok_.text == "&&" ? ": nest the ifs (if (a) { if (b) { ... } })."
                                      : ": test each condition in its own if."),
               stuck_says(related));
        next_in_expression(true);
        // The recursion takes in the comparisons to the right. With sum() here, the second < of a
        // < b && c < d would be reported as a chained comparison.
        Expr right = relation();
        related = false;
        e.end = std::max(e.end, right.end);
        e.single = false;
      } else if (punct('^') || c_op("&") || c_op("|") || c_op("<<") || c_op(">>")) {
        bool caret = punct('^'), shift = c_op("<<") || c_op(">>");
        // ^ reaches the walk as a delimiter and not as a C-only token. The expression simply ends
        // at it, so it gets the message for an expression cut short even where no comparison came
        // before.
        report(MORVEL_SEVERITY_ERROR, "bitwise-operator", tok_.start, tok_.end,
               "morvel has no " + tok_.text + ": its operators are + - * / % and the comparisons.",
               caret   ? stuck_says(true)
               : shift ? says::syntax
                       : stuck_says(related));
        next_in_expression(true);
        Expr right = sum();
        e.end = std::max(e.end, right.end);
        e.single = false;
      } else if (c_op("?")) {
        report(MORVEL_SEVERITY_ERROR, "conditional-operator", tok_.start, tok_.end,
               "morvel has no ?: operator: use if and else.", stuck_says(related));
        next_in_expression(true);
        expression();
        // Without the : only the first arm is read, and the walk goes on from there.
        if (c_op(":")) {
          next_in_expression(true);
          expression();
        }
        e.end = last_end_;
        e.single = false;
      } else if (tok_.kind == Kind::c_only && tok_.text.size() == 1 && std::strchr("$@`\\", tok_.first)) {
        report(MORVEL_SEVERITY_ERROR, "unknown-character", tok_.start, tok_.end,
               "morvel has no `" + tok_.text + "`: no token starts with it.", stuck_says(related));
        next_in_expression(true);
        Expr right = sum();
        e.end = std::max(e.end, right.end);
        e.single = false;
      } else {
        // What is not an operator of this level, such as ), ; or a comma, belongs to the caller.
        return e;
      }
    }
  }

  // What morvel reports at a character that starts no token, after an
  // operand: the empty token there is a comparison, unless this level has
  // had its one already; then the expression ends at it.
  const char* stuck_says(bool related) const {
    if (!related) return says::syntax;
    // An expression that ends too early leaves morvel waiting for a ) inside parentheses and for a
    // ; outside them.
    return parens_ > 0 ? says::parentheses : says::semicolon;
  }

  void chained(const Expr& left, const Token& op) {
    Finding& f = report(MORVEL_SEVERITY_ERROR, "chained-comparison", op.start, op.end,
                        "morvel takes one comparison per level: put the first comparison in parentheses.",
                        parens_ > 0 ? says::parentheses : says::semicolon);
    replace(f, left.start, left.end, wrapped("(", source(left.start, left.end), ")"));
  }

  // sum() and product() differ only in their operators and in what they call for an operand, and
  // this nesting makes * bind tighter than +. The loops take operators of equal rank from left to
  // right.
  Expr sum() {
    Expr e = product();
    while (tok_.kind == Kind::delimiter && (punct('+') || punct('-'))) {
      next_in_expression(true);
      Expr right = product();
      e.end = std::max(e.end, right.end);
      e.single = false;
    }
    return e;
  }

  Expr product() {
    Expr e = unary();
    while (punct('*') || punct('/') || punct('%')) {
      next_in_expression(true);
      Expr right = unary();
      e.end = std::max(e.end, right.end);
      e.single = false;
    }
    return e;
  }

  Expr unary() {
    Depth depth(*this);
    if (stop_) return here();
    if (punct('+') || punct('-')) {
      Expr e;
      e.start = tok_.start;
      next_in_expression(true);
      // This is for signs apart, as in - -x; written together they come as one -- token and go to
      // prefix_increment().
      if (punct('+') || punct('-')) {
        report(MORVEL_SEVERITY_ERROR, "double-sign", tok_.start, tok_.end,
               "morvel takes one sign before an operand: write -(-x).", says::syntax);
        next_in_expression(true);
      }
      Expr inner = primary();
      e.end = inner.end;
      e.empty = false;
      return e;
    }
    if (c_op("!")) {
      Token op = tok_;
      next_in_expression(true);
      Expr inner = unary();
      // The report waits until the operand has been read, because the fix needs its extent: !x
      // becomes (x == 0). Findings inside the operand are therefore listed before this one.
      Finding& f = report(MORVEL_SEVERITY_ERROR, "logical-operator", op.start, op.end,
                          "morvel has no !: compare with 0 instead.", says::syntax);
      if (!inner.empty)
        replace(f, op.start, inner.end, wrapped("(", source(inner.start, inner.end), " == 0)"));
      inner.start = op.start;
      inner.single = false;
      return inner;
    }
    if (c_op("++") || c_op("--")) return prefix_increment();
    if (c_op("~")) {
      report(MORVEL_SEVERITY_ERROR, "bitwise-operator", tok_.start, tok_.end,
             "morvel has no ~: its operators are + - * / % and the comparisons.", says::syntax);
      next_in_expression(true);
      // The operand is read as if the operator were not there, so the rest of the expression is
      // still checked.
      return unary();
    }
    if (c_op("&") || punct('*')) {
      report(MORVEL_SEVERITY_ERROR, "pointer", tok_.start, tok_.end,
             "morvel has no pointers or addresses: variables hold numbers.", says::syntax);
      next_in_expression(true);
      return unary();
    }
    return primary();
  }

  Expr prefix_increment() {
    Token op = tok_;
    next_in_expression(true);
    Expr target = primary();
    increment(op, target, target.start == op.end || target.start > op.end ? op.start : op.start, true);
    target.start = op.start;
    target.single = false;
    return target;
  }

  // x++, ++x: replaced when it is the whole statement.
  void increment(const Token& op, const Expr& target, std::size_t start, bool prefix) {
    std::string sign = op.text.substr(0, 1);
    // For ++x the expression ends with the name, for x++ with the operator.
    std::size_t end = prefix ? target.end : op.end;
    Finding& f =
        report(MORVEL_SEVERITY_ERROR, "increment", op.start, op.end,
               "morvel has no " + op.text + ": write x = x " + sign + " 1.", prefix ? nullptr : says::syntax);
    Token after = scan_c(text_, end);
    // The fix is an assignment, so it fits only where the increment stands alone: i++; becomes i =
    // i + 1;. In a for header or in y = x++; the start differs from the statement's, and there is
    // no fix.
    bool whole = start == statement_start_ && after.kind == Kind::delimiter && after.first == ';';
    if (whole && target.single) {
      std::string name = source(target.start, target.end);
      replace(f, start, end, name + " = " + name + " " + sign + " 1");
    }
  }

  Expr primary() {
    Depth depth(*this);
    Expr e;
    e.start = e.end = tok_.start;
    if (stop_) return e;
    // The flag is read and cleared in one place: a missing first operand and a missing later one
    // give different messages in morvel.
    bool first = expression_start_;
    expression_start_ = false;
    switch (tok_.kind) {
      case Kind::delimiter:
        if (punct('(')) return parenthesised();
        if (punct(')')) return e;  // an operand missing before `)`: morvel keeps the value
        break;
      case Kind::number:
        next_in_expression(false);
        e.end = last_end_;
        e.empty = false;
        e.single = true;
        return e;
      case Kind::char_constant: return char_constant();
      case Kind::identifier: return name();
      case Kind::string:
        report(MORVEL_SEVERITY_ERROR, "string-operand", tok_.start, tok_.end,
               "a string stands only as the argument of puts or print in morvel.", says::syntax);
        next_in_expression(false);
        e.end = last_end_;
        e.empty = false;
        return e;
      default: break;
    }
    if (tok_.kind == Kind::c_only && !tok_.text.empty()) {
      report(MORVEL_SEVERITY_ERROR, "unknown-character", tok_.start, tok_.end,
             "morvel has no `" + tok_.text + "`: no token starts with it.", says::syntax);
      next_in_expression(false);
      e.end = last_end_;
      return e;
    }
    // No token is used up here. The caller's recovery has to move on, and a statement that already
    // has a finding gets no second one for the missing operand.
    if (reported_ == reported_at_start_ && !ended())
      report(MORVEL_SEVERITY_ERROR, "missing-operand", tok_.start, tok_.end, "an operand is missing here.",
             first ? says::no_expression : says::syntax);
    (void)first;
    return e;
  }

  Expr parenthesised() {
    std::size_t open = tok_.start;
    ++parens_;
    // The ( has been read, so an operand missing inside it is no longer missing at the start of
    // the expression.
    expression_start_ = false;
    next_in_expression(true);
    Expr inner = expression();
    (void)inner;
    --parens_;
    Expr e;
    e.start = open;
    e.empty = false;
    if (punct(')')) {
      next_in_expression(false);
      e.end = last_end_;
      return e;
    }
    if (reported_ == reported_at_start_ || !out_.has("unbalanced-paren", open))
      report(
          MORVEL_SEVERITY_ERROR, "unbalanced-paren", open, open + 1,
          "this ( is not closed: morvel expects ) after the expression at line " + line_of(last_end_) + ".",
          says::parentheses);
    e.end = last_end_;
    return e;
  }

  Expr char_constant() {
    quote(tok_);
    Expr e;
    e.start = tok_.start;
    e.empty = false;
    e.single = true;
    if (tok_.escape) {
      // The text of an escape holds the backslash and what follows it, so '\n' has size 2, text[1]
      // is n and the fix is 10. A longer one such as '\x41' gives -1 and no fix.
      int value = tok_.text.size() == 2 ? escape_value(tok_.text[1]) : -1;
      Finding& f = report(MORVEL_SEVERITY_ERROR, "escape-sequence", tok_.start, tok_.end,
                          "morvel's character constants take one raw character, with no escapes: write the "
                          "character's number.",
                          says::quote);
      if (value >= 0) replace(f, tok_.start, tok_.end, std::to_string(value));
    } else if (tok_.long_char) {
      report(MORVEL_SEVERITY_ERROR, "char-constant", tok_.start, tok_.end,
             "a character constant holds one character in morvel.", says::quote);
    }
    next_in_expression(false);
    e.end = last_end_;
    return e;
  }

  Expr name() {
    Token name = tok_;
    Expr e;
    e.start = name.start;
    e.empty = false;
    std::string key = name_key(name.text);
    // tok_ moves past the name before the name is judged, since a (, ++ or [ behind it takes part
    // in the decision. The order of the tests matters as well: built-ins and functions come before
    // variables, because morvel calls such a name wherever it reads it.
    next_in_expression(false);
    e.end = last_end_;
    if (is_c_keyword(key)) {
      report(MORVEL_SEVERITY_ERROR, key == "void" ? "void" : "unsupported-keyword", name.start, name.end,
             "morvel has no " + key + ".", says::not_variable);
      return e;
    }
    if (builtin_index(key) >= 0) return builtin(name, e);
    int f = outline_.function_named(key);
    if (f >= 0) return call(name, f, e);
    if (punct('(')) {
      unknown_name(name, true);
      // With the function unknown there is nothing to count the arguments against, so they are
      // passed over unread.
      skip_arguments();
      e.end = last_end_;
      return e;
    }
    int s = outline_.resolve(key, name.start);
    if (s < 0) unknown_name(name, false);
    e.single = true;
    if (c_op("++") || c_op("--")) {
      Token op = tok_;
      next_in_expression(false);
      Expr target = e;
      increment(op, target, name.start, false);
      e.end = last_end_;
      e.single = false;
    } else if (c_op("[")) {
      report(MORVEL_SEVERITY_ERROR, "array", tok_.start, tok_.end, "morvel has no arrays.",
             says::not_variable);
      skip_to(']');
      e.end = last_end_;
    }
    return e;
  }

  void skip_to(char close) {
    while (!ended() && !punct(';') && !tok_.is('}') && !(tok_.kind == Kind::c_only && tok_.first == close))
      next();
    // If a ; or } came first, it is left for the statement's own recovery.
    if (tok_.kind == Kind::c_only && tok_.first == close) next_in_expression(false);
  }

  void unknown_name(const Token& name, bool called) {
    std::string key = name_key(name.text);
    // printf comes first because it has advice of its own, which a plain unknown-function finding
    // would hide.
    if (key == "printf") return printf_call(name);
    for (const Outline::Unregistered& u : outline_.unregistered())
      if (u.key == key) return;  // the void or missing-type finding names the cause
    if (called)
      report(MORVEL_SEVERITY_ERROR, "unknown-function", name.start, name.end,
             "no function " + key +
                 " is defined, and morvel has no such built-in (its built-ins are getche, "
                 "putch, puts, print and getnum).",
             says::not_variable);
    else
      report(MORVEL_SEVERITY_ERROR, "unknown-name", name.start, name.end,
             "no variable " + key +
                 " is declared here: a function sees its own parameters and locals "
                 "declared before this point, and the globals.",
             says::not_variable);
  }

  // printf("text\n"); is puts("text");
  void printf_call(const Token& name) {
    Finding& f = report(MORVEL_SEVERITY_ERROR, "printf", name.start, name.end,
                        "morvel has no printf: write a number with print(x);, a line of text with "
                        "puts(\"text\"); and a character with putch(c);.",
                        says::not_variable);
    Token open = scan_c(text_, name.end);
    Token text = scan_c(text_, open.end);
    Token close = scan_c(text_, text.end);
    const std::string& s = text.text;
    bool simple = open.is('(') && text.kind == Kind::string && close.is(')') && s.size() >= 2 &&
                  s.compare(s.size() - 2, 2, "\\n") == 0 && s.find('%') == std::string::npos &&
                  s.find('\\') == s.size() - 2;
    if (simple) replace(f, name.start, close.end, "puts(\"" + s.substr(0, s.size() - 2) + "\")");
  }

  void skip_arguments() {
    int depth = 0;
    while (!ended() && !punct(';') && !tok_.is('{') && !tok_.is('}')) {
      if (punct('(')) ++depth;
      // Entered on the (, depth goes to 1 there and falls back to 0 at the ) that matches, so
      // calls within the arguments do not end the skipping.
      if (punct(')') && --depth <= 0) {
        next_in_expression(false);
        return;
      }
      next();
    }
  }

  // A call of a function of the program: its arguments counted.
  Expr call(const Token& name, int f, Expr e) {
    if (!punct('(')) return e;
    std::size_t open = tok_.start;
    int count = 0;
    bool empty = false;
    ++parens_;
    expression_start_ = true;
    next_in_expression(true);
    if (punct(')')) {
      empty = true;
    } else {
      for (;;) {
        // Every argument is an expression of its own, so the flag is raised anew for each.
        expression_start_ = true;
        expression();
        ++count;
        if (!punct(',')) break;
        expression_start_ = true;
        next_in_expression(true);
      }
    }
    --parens_;
    if (punct(')')) {
      next_in_expression(false);
    } else if (!out_.has("unbalanced-paren", open)) {
      report(MORVEL_SEVERITY_ERROR, "unbalanced-paren", open, open + 1,
             "the argument list of " + name.text + " is not closed.", says::parentheses);
    }
    e.end = last_end_;
    // This comes after the ) has been used up, because the findings about the count end at
    // last_end_ and so span the whole call.
    arguments(name, f, count, empty, open);
    return e;
  }

  void arguments(const Token& name, int f, int count, bool empty, std::size_t open) {
    const Function& fn = outline_.functions()[static_cast<std::size_t>(f)];
    // Where the parameter list could not be read properly, its length is no measure for the call.
    if (!fn.parameters_ok) return;
    int params = static_cast<int>(fn.parameters.size());
    int passed = empty ? 1 : count;  // morvel's f() passes one argument, 0
    std::string says_what =
        name.text + " takes " + std::to_string(params) + " argument" + (params == 1 ? "" : "s");
    if (count > 31) {
      report(MORVEL_SEVERITY_ERROR, "argument-count", open, last_end_,
             "a call passes at most 31 arguments in morvel.", says::parameter);
    } else if (passed < params) {
      report(MORVEL_SEVERITY_ERROR, "argument-count", name.start, last_end_,
             says_what + ", and this call passes " + std::to_string(count) + ".", says::parameter);
    } else if (count > params) {
      report(MORVEL_SEVERITY_WARNING, "argument-count", name.start, last_end_,
             says_what + ": morvel ignores the extra arguments of this call.");
    } else if (count < params) {
      report(MORVEL_SEVERITY_WARNING, "argument-count", name.start, last_end_,
             says_what + ": this call passes none, and morvel gives the parameter 0.");
    }
  }

  Expr builtin(const Token& name, Expr e) {
    std::string key = name.text;
    if (!punct('(')) {
      report(MORVEL_SEVERITY_ERROR, "builtin-call", name.start, name.end,
             key + " is a built-in function: call it with parentheses, " + key + "(...).",
             key == "getche" || key == "getnum" ? nullptr : says::parentheses);
      return e;
    }
    if (key == "print" || key == "puts") return print_call(name, e);
    if (key == "putch") return putch_call(e);
    // getche, getnum: the text up to the next `)` is skipped.
    while (!ended() && !punct(')')) next();
    if (punct(')')) next_in_expression(false);
    e.end = last_end_;
    return e;
  }

  Expr putch_call(Expr e) {
    ++parens_;
    expression_start_ = true;
    next_in_expression(true);
    expression();
    --parens_;
    if (punct(')')) next_in_expression(false);
    e.end = last_end_;
    // What may follow a finished putch(...) is listed here; anything else continues the argument.
    // In putch(65) + 1 morvel takes (65) + 1 and writes character 66.
    if (!punct(',') && !punct(')') && !punct(';') && !ended() && !tok_.is('}'))
      report(
          MORVEL_SEVERITY_WARNING, "putch-expression", tok_.start, tok_.end,
          "putch takes the whole expression after its name: this operator continues its argument, so it "
          "writes and gives the value of the whole. Assign putch's value first, or put putch(...) in its own "
          "statement.");
    return e;
  }

  // print(x); print("text"); puts("text"); each must be followed by `;`.
  Expr print_call(const Token& name, Expr e) {
    bool is_puts = name.text == "puts";
    std::vector<std::string> arguments;
    expression_start_ = true;
    next_in_expression(true);
    ++parens_;
    for (;;) {
      std::size_t start = tok_.start;
      // A string is taken here directly, since primary() would report it as an operand out of
      // place.
      if (tok_.kind == Kind::string) {
        escapes_in(tok_);
        quote(tok_);
        if (tok_.unclosed) unclosed_ = true;  // its own finding; what follows is not read as written
        next();
      } else {
        if (is_puts)
          report(MORVEL_SEVERITY_ERROR, "puts-argument", tok_.start, tok_.end,
                 "puts writes a string literal: puts(\"text\");. Write a number with print(x);.",
                 says::quote);
        expression_start_ = true;
        expression();
      }
      arguments.push_back(source(start, last_end_));
      if (!punct(',')) break;
      next();
    }
    --parens_;
    if (punct(')')) next();
    e.end = last_end_;
    if (arguments.size() > 1) {
      Finding& f =
          report(MORVEL_SEVERITY_ERROR, "print-arguments", name.start, e.end,
                 name.text + " takes one argument in morvel: write one call per value.", says::parentheses);
      Token after = scan_c(text_, e.end);
      // The calls can be written one after another only if this call is the whole statement:
      // print("a", x); becomes print("a"); print(x);, the last ; being the one already there.
      if (name.start == statement_start_ && after.kind == Kind::delimiter && after.first == ';') {
        std::string calls;
        for (std::size_t i = 0; i < arguments.size(); ++i)
          calls += (i ? "; " : "") + name.text + "(" + arguments[i] + ")";
        replace(f, name.start, e.end, calls);
      }
    }
    // A call with too many arguments, or with an open string, has its finding already, and the
    // missing ; would only repeat it.
    if (!punct(';') && !out_.has("print-arguments", name.start) && !unclosed_)
      report(MORVEL_SEVERITY_ERROR, "print-in-expression", name.start, e.end,
             name.text +
                 " must be followed directly by ;: it stands alone as a statement, or last in an "
                 "assignment or return, never inside parentheses or a condition.",
             says::semicolon);
    return e;
  }

  void escapes_in(const Token& s) {
    std::size_t slash = s.text.find('\\');
    if (slash == std::string::npos) return;
    // The 1 steps over the opening quote, and the span covers the backslash and the character
    // after it. For "a\n" at offset 20 slash is 1, and the span runs from 22 to 24. Later
    // backslashes in the same string are not reported.
    report(MORVEL_SEVERITY_WARNING, "escape-sequence", s.start + 1 + slash, s.start + 3 + slash,
           "morvel's strings have no escape sequences: a backslash is written as it stands. End a line with "
           "puts, or write putch(10).");
  }

  const Lines& text_;
  const Outline& outline_;
  Findings& out_;
  int function_;
  Token tok_;
  std::size_t last_end_ = 0;
  // The constructs around tok_, the innermost last.
  std::vector<Ctx> ctx_;
  int depth_ = 0;
  // Open parentheses of the current expression, calls included; raised and lowered in pairs, it
  // decides whether morvel would miss a ) or a ;.
  int parens_ = 0;
  // Once set it stays set for the rest of this body.
  bool stop_ = false;
  bool expression_start_ = false;
  std::size_t statement_start_ = 0;
  // It counts what this walk has reported, not the whole list, which holds the findings of other
  // checks as well.
  int reported_ = 0;
  int reported_at_start_ = 0;
  std::uintptr_t stack_floor_;  // the lowest stack address the walk may use
  Finding ignored_;             // what report() hands back once the walk has stopped
  bool unclosed_ = false;       // a string without its closing quote was met
  bool always_ = false;         // the last condition read is a nonzero number
  int quoted_balance_ = 0;      // quoted `{` less quoted `}` in the body
  Token first_quoted_;          // the first quoted brace of an unmatched run
};

}  // namespace

void walk_bodies(const Lines& text, const Outline& outline, Findings& out, std::uintptr_t stack_floor) {
  // Each body gets a Walker of its own, so a walk that stops in one function does not keep the
  // next from being checked. A function without an opening brace has nothing to walk.
  for (std::size_t f = 0; f < outline.functions().size(); ++f)
    if (outline.functions()[f].body_open != NO_OFFSET)
      Walker(text, outline, out, static_cast<int>(f), stack_floor).run();
}

}  // namespace morvel::check
