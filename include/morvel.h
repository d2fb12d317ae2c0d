/* morvel: an interpreter for a small subset of C, as a library.
 *
 * A host hands morvel the bytes of a program file and two byte streams;
 * morvel loads the text as the command does, pre-scans it and runs main.
 * Every run has its own state: runs may be made one after another or from
 * several threads at once. Compiles as C99 and as C++.
 */
#ifndef MORVEL_H
#define MORVEL_H

#include <signal.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MORVEL_VERSION_MAJOR 0
#define MORVEL_VERSION_MINOR 2
#define MORVEL_VERSION_PATCH 0

/* "0.2.0": the version of the library linked, which may differ from the
   version of this header. */
const char *morvel_version(void);

/* Exit statuses. A run returns what `morvel FILE` returns (0 or 1), or one
   of the statuses below for what only the library can ask for. */
#define MORVEL_EXIT_OK 0
#define MORVEL_EXIT_FAILURE 1      /* an error report, a failed write, no main */
#define MORVEL_EXIT_WORK_LIMIT 3   /* the max_statements bound was reached */
#define MORVEL_EXIT_STOPPED 4      /* the observer asked the run to stop */
#define MORVEL_EXIT_BAD_CALL 5     /* NULL io or write, unusable options; nothing ran */
/* Memory ran out: the run ended where an allocation failed, what it wrote
   before stays written, and nothing was reported (the library writes to
   no stream of its own). The commands say "out of memory" and return 1. */
#define MORVEL_EXIT_NO_MEMORY 6

typedef struct morvel_io {
  int (*read_byte)(void *ctx);                              /* next input byte 0..255, or -1 at the end of input */
  int (*write)(void *ctx, const char *bytes, size_t count); /* 0 when written; nonzero: the output failed */
  void *ctx;
} morvel_io;

/* The program size limit: the loader keeps at most this many bytes of a
   program file (9,999). */
#define MORVEL_TEXT_MAX 9999

/* Runs a program text given as the bytes of a program file (loader rules
   included: Ctrl-Z, the MORVEL_TEXT_MAX cut, a zero byte ends the text). Writes
   exactly the bytes that `morvel FILE` writes to standard output and returns
   the exit status that `morvel FILE` would return for a file with those bytes.
   A NULL read_byte reads as an empty input. text may be NULL when length is 0;
   a length beyond the real size of text is the caller's fault. */
int morvel_run(const char *text, size_t length, const morvel_io *io);

/* ---- Host functions ----
   A host function is called from the program like a function of its own,
   name(arg, ...), with zero or more comma-separated expressions. It is
   found as the built-ins are: before the program's own functions, so a
   program function of the same name is never called. A call with another
   number of arguments than `arity` (when arity is not -1) is reported as
   "parameter error". Setting *fail ends the run with the error report
   "host function failed" (status 1); the value returned is then unused. */
typedef int (*morvel_host_fn)(void *ctx, const int *args, int count, int *fail);

typedef struct morvel_host_function {
  const char *name; /* a name of letters, digits and '_', starting with a letter, at most 30
                       characters, that is no keyword or built-in (else: MORVEL_EXIT_BAD_CALL) */
  int arity;        /* arguments it takes, 0..31; -1: any number up to 31 */
  morvel_host_fn fn;
  void *ctx;
} morvel_host_function;

/* ---- The observer ----
   Called on the thread that runs the program, with the run paused. */
/* ORDER KINDS in web/recording.mjs, which reads these values as numbers. */
typedef enum morvel_event_kind {
  MORVEL_EVENT_STATEMENT, /* a statement is about to run; a block's `{` is one, a `;` or `}` is not */
  MORVEL_EVENT_CALL,      /* a program function was entered, its parameters named */
  MORVEL_EVENT_RETURN,    /* a program function ends; value: its return value */
  MORVEL_EVENT_ERROR      /* an error is about to be reported: code, message */
} morvel_event_kind;

typedef struct morvel_event {
  morvel_event_kind kind;
  size_t offset;       /* STATEMENT: start of its first token; CALL: just after the call's `)`;
                          RETURN, ERROR: the cursor */
  int line;            /* carriage returns before offset, as error reports count lines */
  int depth;           /* active calls, main's included (1 in main); CALL, RETURN: the callee's */
  const char *name;    /* CALL, RETURN: the function's name */
  int value;           /* RETURN: the return value; ERROR: the error code */
  const int *args;     /* CALL: the argument values, in order */
  int arg_count;       /* CALL */
  const char *message; /* ERROR: the report's message, e.g. "semicolon expected" */
} morvel_event;

/* What a run holds, readable during an observer callback only. */
typedef struct morvel_view morvel_view;

typedef struct morvel_var {
  const char *name; /* "" for an argument no parameter named */
  int value;
  int is_char;      /* declared char (1) or int (0) */
} morvel_var;

/* The loaded program text (after the loader's rules) and its length. */
const char *morvel_view_text(const morvel_view *view, size_t *length);
int morvel_view_global_count(const morvel_view *view);
/* index 0 .. count - 1; returns 0 when index is out of range */
int morvel_view_global(const morvel_view *view, int index, morvel_var *out);
/* Active calls: frame 0 is main's, the last the running function's. */
int morvel_view_frame_count(const morvel_view *view);
const char *morvel_view_frame_name(const morvel_view *view, int frame); /* NULL when out of range */
int morvel_view_local_count(const morvel_view *view, int frame);        /* 0 when out of range */
/* A frame's locals in the order they were pushed (arguments first, the last
   argument lowest); returns 0 when out of range. */
int morvel_view_local(const morvel_view *view, int frame, int index, morvel_var *out);

/* ---- Changing a paused run ----
   An observer may change the value of a variable before the run goes on, as
   a debugger does: the program then reads the new value, as if an
   assignment had stored it (a variable declared char holds any int, as
   with an assignment). morvel_view_writable gives the callback's view as a
   writable one; like the view, it is valid during the callback only. */
morvel_view *morvel_view_writable(const morvel_view *view);
/* Each returns 1, or 0 (and changes nothing) when view is NULL or the
   frame or index is out of range; indexes as for reading. */
int morvel_view_set_global(morvel_view *view, int index, int value);
int morvel_view_set_local(morvel_view *view, int frame, int index, int value);

/* Returning nonzero stops the run with MORVEL_EXIT_STOPPED (ignored for ERROR). */
typedef int (*morvel_observer)(void *ctx, const morvel_event *event, const morvel_view *view);

/* ---- Options ---- */
typedef struct morvel_options {
  size_t size; /* sizeof(morvel_options) as the caller was built: set by morvel_options_init */
  /* Stop with MORVEL_EXIT_WORK_LIMIT after this many statement steps; 0: no
     bound. A step is each token the statement loop starts from: every
     STATEMENT event, and every `;` and `}` it meets (an expression
     statement's own `;` among them), observed or not. Every endless
     program takes steps, and the count is the same in every build. */
  long long max_statements;
  /* Error reports and "main() not found." go here; NULL: io->write. */
  int (*error_write)(void *ctx, const char *bytes, size_t count);
  void *error_ctx;
  const morvel_host_function *host_functions; /* host_function_count entries */
  size_t host_function_count;
  morvel_observer observer; /* NULL: none, and no cost */
  void *observer_ctx;
  /* When *interrupt becomes nonzero (from a signal handler, say), the run
     ends at its next loop pass or call, which every endless program
     reaches, with that value as its status. The flag is polled there only,
     not at every statement (that would cost 2-4% of a run's time); a run
     that ends before the next poll returns the flag's value all the same. */
  const volatile sig_atomic_t *interrupt;
  /* At most this many levels of nesting (statements and expressions, all
     active calls together), then "nesting too deep" as at the build's own
     limit (20,000 levels unless built with another): for a host whose
     stack holds fewer levels than the run's guard of its own stack allows.
     0, or more than the build's limit: the build's limit; below 0:
     MORVEL_EXIT_BAD_CALL. */
  int max_nesting;
} morvel_options;

/* Fills in the defaults: no bound, no error stream, no host functions, no
   observer, no interrupt, the build's nesting limit. Options from a caller
   built against an older header (a smaller size) run with the defaults for
   the fields it lacks. */
void morvel_options_init(morvel_options *options);

/* morvel_run with options; options NULL means the defaults. */
int morvel_run_with(const char *text, size_t length, const morvel_io *io, const morvel_options *options);

/* ---- The learner's check ----
   Reads a program text without running it and names each construct that
   morvel rejects or runs differently from C, at its cause. It never runs
   the program and never calls host functions; like morvel_run it may be
   called from several threads at once. */
typedef enum morvel_severity {
  MORVEL_SEVERITY_ERROR = 1,   /* the program will fail or misbehave */
  MORVEL_SEVERITY_WARNING = 2, /* it runs, but not as C would */
  MORVEL_SEVERITY_NOTE = 3
} morvel_severity;

/* A place in the text as an editor shows it: 1-based line and column, where
   LF, CR LF and a lone CR each end one line and a column counts bytes. offset
   is the byte offset into the text as given to morvel_check. */
typedef struct morvel_position {
  int line;
  int column;
  size_t offset;
} morvel_position;

typedef struct morvel_finding {
  morvel_severity severity;
  const char *id;       /* stable, e.g. "else-if", "return-in-loop", "line-comment" */
  morvel_position start; /* the cause: [start, end) */
  morvel_position end;
  const char *message;  /* plain words naming morvel's rule */
  /* The report the interpreter gives for it ("semicolon expected"), or
     NULL when it gives none. */
  const char *interpreter_message;
  /* What to write instead: replacement replaces [replace_start,
     replace_end); NULL when there is no replacement. */
  const char *replacement;
  morvel_position replace_start;
  morvel_position replace_end;
} morvel_finding;

typedef struct morvel_check_options {
  size_t size; /* sizeof(morvel_check_options): set by morvel_check_options_init */
  int lf;      /* nonzero: read bare LF line ends as CR LF, as morvel-trace --lf does */
} morvel_check_options;

void morvel_check_options_init(morvel_check_options *options);

/* Called once per finding, in the order of their start; the finding and its
   strings live until the callback returns. */
typedef void (*morvel_check_callback)(void *ctx, const morvel_finding *finding);

/* Checks text (length bytes; NULL when length is 0; options NULL: the
   defaults). Returns the number of findings reported, or -1 for a bad call
   (a NULL callback, or NULL text with a nonzero length). */
int morvel_check(const char *text, size_t length, const morvel_check_options *options,
                 morvel_check_callback callback, void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* MORVEL_H */
