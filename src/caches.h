// Results kept per cursor position, so that what was found once at a
// position is not worked out again. The text never changes during a run.
//
// The contract, cache by cache (key; what it depends on besides the text;
// when filled; what resets it):
// - position_entry (caches_.at): the token read at a position and where the
//   read leaves the cursor. Key: the position. Depends also on the function
//   table and the host functions (its CALLABLE, PROGRAM_FUNCTION and OPERAND
//   flags, from the text's `calls`, and a called name's function row in
//   `number`, settled when the text is interned and for every text again
//   after the pre-scan) and on the interned ids (fixed
//   once given). Filled by every read_token. Reset by reset_caches: on
//   loading, and once after the pre-scan, which reads tokens while the
//   function table is still filling; nothing changes that table afterwards.
// - scan_entry (caches_.scan_at): the ends of scans that pass over tokens
//   (find_eob, whose hit reads the last token again, as the scan leaves it;
//   pass_increment, where only the cursor it leaves matters) or raw
//   characters (skip_past_paren). Key: where the scan starts. Depends on
//   the text alone. Filled when a scan ends without an error; reset with
//   the token entries.
// - param_list (interp.h, one per function): the names of a parameter list
//   and where its body starts, as a position, never an entry, so that no
//   reset can leave it dangling. Key: the function. Filled by the first
//   call that reads the list without an error, unless the list names an
//   entry with the empty name; never reset (the text and the names are
//   fixed). Its `runs` becomes RUNS_RETURN once a call has run the body
//   and its first two entries, cached, are a `{` and a `return`; entries
//   read after the pre-scan's reset are never reset, so that holds.
// - text_info::slot (interp.h): the variable a name resolves to. Key: the
//   name id; valid while the scope number it was found under is current
//   (scope_changed). The one cache of a changing store: every change that
//   could move a name's resolution begins a new scope, but for a local
//   pushed in a frame, which moves only its own name's resolution, to the
//   new entry, and sets that name's slot to it (local_push).
//
// Why none can change behaviour: a hit stands for a computation that reads
// only what the key and the dependencies above fix, and a result is stored
// only when that computation ends without an error (an error ends the run).
// The build without caches (MORVEL_NO_CACHES) takes every hit as a miss;
// tools/compare-with holds both builds to the same bytes, status and events.
// The checking build (MORVEL_VERIFY_CACHES, run by CI on the test suite)
// works every hit out again the uncached way and aborts where they differ.
//
// Positions, the ends of scans and text ids are 16 bits wide: asserted
// below against the program size limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "morvel.h"

namespace morvel {

#ifdef MORVEL_NO_CACHES
constexpr bool CACHES = false;
#else
constexpr bool CACHES = true;
#endif
// The checking build: every hit recomputed and compared (verify_caches.cpp).
#ifdef MORVEL_VERIFY_CACHES
constexpr bool VERIFY_CACHES = CACHES;
#else
constexpr bool VERIFY_CACHES = false;
#endif

// The end of a scan that passes over tokens (a skipped block, a `for`
// increment): the start of the last token it read, plus one; 0: unknown.
using scan_end = uint16_t;

// The tokenizer's result at a position, with what the evaluator needs of
// its text: read at every token, so kept to 32 bytes (24 in WebAssembly),
// a power of two where it can be, so that an entry and its position
// convert by a shift.
struct position_entry {
  position_entry* next;  // the entry where reading the token leaves the cursor; nullptr: not yet read
  const char* str;       // the interned text
  int32_t number;        // the value of the text's leading digits; a PROGRAM_FUNCTION's row
  uint16_t text;         // the text's id
  uint16_t name;         // the id of the text as a name
  uint16_t back;         // from the cursor after the token back to where putback leaves it
  uint8_t type;
  uint8_t tok;
  char first;         // the text's first character
  uint8_t flags;      // entry_flags
  uint8_t statement;  // statement_kind
};
static_assert(sizeof(position_entry) == 16 + 2 * sizeof(const char*));

enum entry_flags : uint8_t {
  CALLABLE = 1,  // a built-in, host function or function bears the name
  OPERAND = 8,   // a number, or a name that is not CALLABLE: a value, if a variable bears the name
  // What the first character makes of the token after an operand: one bit
  // for each binary level of the evaluator, which tests it for its
  // operators (binary_levels, get_token.cpp, lists them).
  OP_PRODUCT = 2,
  OP_SUM = 4,
  OP_RELATION = 16,
  OP_MASK = OP_PRODUCT | OP_SUM | OP_RELATION,
  REREADS = 32,            // put back and read again, the token leaves the state as it is (rereads_as_itself)
  NO_EXPRESSION = 64,      // the text is empty or starts with `;`: no expression starts here
  PROGRAM_FUNCTION = 128,  // a name a function of the program bears, and no built-in or host function
};

// What the statement loop makes of a token it starts a statement from.
enum statement_kind : uint8_t {
  OTHER_STATEMENT,       // read on from the state
  EXPRESSION_STATEMENT,  // a name
  OPEN_BRACE,
  CLOSE_BRACE,
  EMPTY_STATEMENT,  // a lone `;`
  IF_STATEMENT,
  WHILE_STATEMENT,
  RETURN_STATEMENT,
  STATEMENT_KINDS = 7,  // a mask: the kinds fill three bits
};
static_assert(RETURN_STATEMENT == STATEMENT_KINDS);

// The rarer results: the ends of scans and of a raw pass to `)`.
struct scan_entry {
  scan_end eob;          // find_eob from here
  scan_end increment;    // pass_increment from here: the cursor it leaves, plus one
  uint16_t paren_plus1;  // skip_past_paren from here, plus one; 0: unknown
};

// Every position of a text plus its terminator, plus one, fits a scan's end
// and an entry's back step; each position's token interns at most two texts
// (itself and its name), which leaves half the ids for the host functions'
// names and the few texts interned by name.
constexpr long POSITIONS = MORVEL_TEXT_MAX + 1;
static_assert(POSITIONS + 1 <= std::numeric_limits<scan_end>::max());
static_assert(POSITIONS + 1 <= std::numeric_limits<decltype(scan_entry::paren_plus1)>::max());
static_assert(POSITIONS <= std::numeric_limits<decltype(position_entry::back)>::max());
static_assert(2 * POSITIONS < std::numeric_limits<decltype(position_entry::text)>::max() / 2);
static_assert(sizeof position_entry::text == sizeof position_entry::name);

class position_caches {
 public:
  // One entry for every position the cursor can take; again from empty on
  // every call. calloc: a page is only touched where the run goes. The
  // evaluator reads every token through its entry, so the build without
  // caches keeps the token entries too, but fills one at every read and
  // never trusts one it finds filled.
  void prepare(std::size_t positions) {
    entries_.reset(static_cast<position_entry*>(std::calloc(positions, sizeof(position_entry))));
    if (!entries_) throw std::bad_alloc();
    if constexpr (!CACHES) return;
    scans_.reset(static_cast<scan_entry*>(std::calloc(positions, sizeof(scan_entry))));
    if (!scans_) throw std::bad_alloc();
  }
  position_entry* at(std::ptrdiff_t position) const { return entries_.get() + position; }
  // The scans' entries of a position, nullptr in the build without caches.
  scan_entry* scan_at(std::ptrdiff_t position) const {
    if constexpr (!CACHES) return nullptr;
    return scans_.get() + position;
  }

 private:
  struct release {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<position_entry, release> entries_;
  std::unique_ptr<scan_entry, release> scans_;
};

}  // namespace morvel
