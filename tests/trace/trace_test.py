#!/usr/bin/env python3
"""morvel-trace as a user meets it: tables of programs with the trace lines
they give, the options, usage errors, the editor diagnostics, the learner's
check (--check, and its findings before a trace), and that standard output
and exit status are those of morvel.

usage: trace_test.py SECTION MORVEL MORVEL_TRACE SOURCE_DIR VERSION
"""
import os
import re
import resource
import subprocess
import sys
import tempfile
import threading

failures = []
checks = 0


def check(name, condition, detail=""):
    global checks
    checks += 1
    if not condition:
        failures.append(f"{name}: {detail}")


def crlf(text):
    return text.replace("\n", "\r\n")


def dedent(text):
    """Programs below are written indented with the test; lines start at '|'."""
    return "".join(line.split("|", 1)[1] + "\n" for line in text.split("\n") if line.strip())


class Runner:
    def __init__(self, morvel, tracer, tmp):
        self.morvel, self.tracer, self.tmp = morvel, tracer, tmp
        self.count = 0

    def file(self, data, name=None):
        """Writes bytes (or text, as is) to a fresh file; returns its path."""
        self.count += 1
        path = os.path.join(self.tmp, name or f"p{self.count}.c")
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def run(self, argv, stdin=b""):
        """(standard output, the last 64 KB of standard error, status): a
        trace may be far longer than what a test should hold."""
        p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        got = {"out": b"", "err": b""}

        def read_out():
            got["out"] = p.stdout.read()

        def read_err():
            while chunk := p.stderr.read(65536):
                got["err"] = (got["err"] + chunk)[-65536:]

        readers = [threading.Thread(target=read_out), threading.Thread(target=read_err)]
        for reader in readers:
            reader.start()
        try:
            p.stdin.write(stdin)
            p.stdin.close()
        except BrokenPipeError:  # a program that reads no input
            pass
        for reader in readers:
            reader.join(300)
        if any(reader.is_alive() for reader in readers):
            p.kill()
            raise RuntimeError(f"{argv} did not end within 300 s")
        return got["out"], got["err"].decode(errors="replace"), p.wait()

    def trace(self, args, path, stdin=b""):
        return self.run([self.tracer] + args + [path], stdin)

    def plain(self, path, stdin=b""):
        return self.run([self.morvel, path], stdin)


# ---- The trace lines ----

# name, program, options, expected standard error (trace then notes),
# expected standard output, expected status, the ids of the check's
# findings told before the trace. Programs get CR LF ends.
TRACES = [
    ("calls nest, each level two spaces deeper", """
        |int sq(int n)
        |{
        |  return n * n;
        |}
        |int sum_sq(int a, int b)
        |{
        |  return sq(a) + sq(b);
        |}
        |int main()
        |{
        |  print(sum_sq(1, 2));
        |  return 0;
        |}
        """, [], """
        |11: print(sum_sq(1, 2));
        |11: call sum_sq(1, 2)
        |7:   return sq(a) + sq(b);
        |7:   call sq(1)
        |3:     return n * n;
        |3:     sq returned 1
        |7:   call sq(2)
        |3:     return n * n;
        |3:     sq returned 4
        |7:   sum_sq returned 5
        |12: return 0;
        |summary: 5 statements, 3 calls, deepest call level 2, exit status 0
        """, "5 ", 0, []),
    ("return inside a loop goes on looping", """
        |int first()
        |{
        |  int i;
        |  while (i < 2) {
        |    i = i + 1;
        |    return i;
        |  }
        |  return 10 * i;
        |}
        |int main()
        |{
        |  print(first());
        |}
        """, [], """
        |12: print(first());
        |12: call first(0)
        |3:   int i;
        |4:   while (i < 2) {
        |5:   i = i + 1;
        |6:   return i;
        |4:   while (i < 2) {
        |5:   i = i + 1;
        |6:   return i;
        |4:   while (i < 2) {
        |8:   return 10 * i;
        |8:   first returned 20
        |summary: 10 statements, 1 call, deepest call level 1, exit status 0
        """, "20 ", 0, ["return-in-loop"]),
    ("else after a true condition skips to the end of the block", """
        |int main()
        |{
        |  int a;
        |  a = 1;
        |  if (a == 1) { puts("one"); } else if (a == 2) { puts("two"); }
        |  puts("not reached");
        |}
        """, [], """
        |3: int a;
        |4: a = 1;
        |5: if (a == 1) { puts("one"); } else if (a == 2) { puts("two");...
        |5: puts("one"); } else if (a == 2) { puts("two"); }
        |5: else if (a == 2) { puts("two"); }
        |summary: 5 statements, 0 calls, deepest call level 0, exit status 0
        """, "one\n", 0, ["else-if"]),
    ("an unbraced body is skipped to the end of the block", """
        |int main()
        |{
        |  if (0) print(1);
        |  puts("not reached");
        |}
        """, [], """
        |3: if (0) print(1);
        |summary: 1 statement, 0 calls, deepest call level 0, exit status 0
        """, "", 0, ["unbraced-body"]),
    ("a bare block ends its enclosing block; no line for a brace", """
        |int main()
        |{
        |  {
        |    puts("inner");
        |  }
        |  puts("not reached");
        |}
        """, [], """
        |4: puts("inner");
        |summary: 1 statement, 0 calls, deepest call level 0, exit status 0
        """, "inner\n", 0, ["nested-block"]),
    ("a function without return gives the last value; extra and default arguments", """
        |int one()
        |{
        |  return 1;
        |}
        |int none(int a)
        |{
        |  a = a;
        |}
        |int main()
        |{
        |  print(one());
        |  print(none(7, 8));
        |}
        """, [], """
        |11: print(one());
        |11: call one(0)
        |3:   return 1;
        |3:   one returned 1
        |12: print(none(7, 8));
        |12: call none(7, 8)
        |7:   a = a;
        |8:   none returned 1
        |summary: 4 statements, 2 calls, deepest call level 1, exit status 0
        """, "1 1 ", 0, ["argument-count"]),
    ("--calls: calls and returns only, in a recursion", """
        |int fact(int n)
        |{
        |  if (n < 2) {
        |    return 1;
        |  }
        |  return n * fact(n - 1);
        |}
        |int main()
        |{
        |  print(fact(3));
        |}
        """, ["--calls"], """
        |10: call fact(3)
        |6:   call fact(2)
        |6:     call fact(1)
        |5:       fact returned 1
        |6:     fact returned 2
        |6:   fact returned 6
        |summary: 7 statements, 3 calls, deepest call level 3, exit status 0
        """, "6 ", 0, []),
    ("--vars: what each statement changed, told after the calls it made", """
        |int total;
        |int add(int n)
        |{
        |  total = total + n;
        |  return total;
        |}
        |int main()
        |{
        |  int x, y;
        |  x = add(5);
        |  y = x = x + 1;
        |  x = x;
        |}
        """, ["--vars"], """
        |9: int x, y;
        |9: -> x=0 y=0
        |10: x = add(5);
        |10: call add(5)
        |4:   total = total + n;
        |4:   -> total=5
        |5:   return total;
        |5:   add returned 5
        |10: -> x=5
        |11: y = x = x + 1;
        |11: -> x=6 y=6
        |12: x = x;
        |summary: 6 statements, 1 call, deepest call level 1, exit status 0
        """, "", 0, []),
    ("--steps: stops before the next statement, output so far kept", """
        |int main()
        |{
        |  int i;
        |  while (1) {
        |    print(i);
        |    i = i + 1;
        |  }
        |}
        """, ["--steps", "6"], """
        |3: int i;
        |4: while (1) {
        |5: print(i);
        |6: i = i + 1;
        |4: while (1) {
        |5: print(i);
        |summary: 6 statements, 0 calls, deepest call level 0, exit status 3
        |morvel-trace: stopped by --steps 6 before line 6, call level 0
        """, "0 1 ", 3, []),
    ("--vars --steps: what the last statement run changed comes before the stop", """
        |int g;
        |int f(int n)
        |{
        |  g = n;
        |  return g;
        |}
        |int main()
        |{
        |  int x;
        |  x = 4;
        |  f(x);
        |  x = 5;
        |}
        """, ["--vars", "--steps", "4"], """
        |9: int x;
        |9: -> x=0
        |10: x = 4;
        |10: -> x=4
        |11: f(x);
        |11: call f(4)
        |4:   g = n;
        |4:   -> g=4
        |summary: 4 statements, 1 call, deepest call level 1, exit status 3
        |morvel-trace: stopped by --steps 4 before line 5, call level 1
        """, "", 3, []),
    ("--steps also bounds a loop that runs only empty blocks", """
        |int main()
        |{
        |  int i;
        |  for (i = 0; 1; i = i + 1) {
        |  }
        |}
        """, ["--steps=2"], """
        |3: int i;
        |4: for (i = 0; 1; i = i + 1) {
        |summary: 2 statements, 0 calls, deepest call level 0, exit status 3
        |morvel-trace: stopped by --steps 2: 32 steps of the interpreter (braces included) passed; last statement at line 4, call level 0
        """, "", 3, []),
    ("the statement's text: to its line's end, trimmed, cut past 60 characters", """
        |int main()
        |{
        |  int x;
        |  x = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16;\t 
        |  x = 1; x = 2;
        |}
        """, [], """
        |3: int x;
        |4: x = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + ...
        |5: x = 1; x = 2;
        |5: x = 2;
        |summary: 4 statements, 0 calls, deepest call level 0, exit status 0
        """, "", 0, []),
    ("an error: a trace line, then the editor's diagnostic with a caret under the cursor", """
        |int f(int n)
        |{
        |\treturn n / zero;
        |}
        |int main()
        |{
        |  f(1);
        |}
        """, [], """
        |7: f(1);
        |7: call f(1)
        |3:   return n / zero;
        |3:   error: not a variable
        |summary: 2 statements, 1 call, deepest call level 1, exit status 1
        |FILE:3:17: error: not a variable
        |\treturn n / zero;
        |\t               ^
        |morvel-trace: probable cause: FILE:3:13: no variable zero is declared here: a function sees its own parameters and locals declared before this point, and the globals. [unknown-name]
        """, "\nnot a variable in line 2\n\n\treturn n / zero;", 1, ["unknown-name"]),
]


def expected_text(block, path):
    return dedent(block).replace("FILE", path) if block.strip() else ""


def split_findings(err, path):
    """Standard error as the ids of the finding lines it starts with (each
    FILE:LINE:COLUMN: SEVERITY: MESSAGE [ID]) and the rest."""
    line = re.compile(re.escape(path) + r":\d+:\d+: (?:error|warning|note): .* \[([a-z0-9-]+)\]\n")
    ids, at = [], 0
    while m := line.match(err, at):
        ids.append(m.group(1))
        at = m.end()
    return ids, err[at:]


def test_lines(r, source_dir, version):
    for name, program, options, trace, out, status, findings in TRACES:
        path = r.file(crlf(dedent(program)))
        got_out, got_err, got_status = r.trace(options, path)
        want = expected_text(trace, path)
        got_findings, got_err = split_findings(got_err, path)
        check(name, got_findings == findings, f"findings {got_findings}, wanted {findings}")
        check(name, got_err == want, f"trace\n{got_err}--- wanted\n{want}")
        check(name, got_out.decode(errors="replace") == out, f"output {got_out!r}")
        check(name, got_status == status, f"status {got_status}")
    test_cut(r)


# The bytes after `x = 1; ` on a statement's line, and what the trace shows
# of them: a character is a UTF-8 sequence or a byte that is none ('?').
CUTS = [
    ("stray continuation bytes", bytes(range(0x80, 0xC0)) * 3, "?" * 53 + "..."),
    ("two-byte characters", "é".encode() * 100, "é" * 53 + "..."),
    ("a four-byte character", "a😀b".encode(), "a😀b"),
    ("a lead byte without its continuation", b"\xc3(", "?("),
    ("overlong and surrogate forms", b"\xc0\x80\xe0\x80\x80\xed\xa0\x80", "????????"),
    ("bytes that start no sequence", b"\xf5\xf8\xfe\xff", "????"),
    ("a sequence the line's end cuts short", b"ab\xe2\x82", "ab??"),
    ("a sequence across the cut", b"?" * 52 + "€€".encode(), "?" * 52 + "€..."),
]


def test_cut(r):
    """No statement line is longer than 60 characters and `...`, counted as
    shown, and the trace stays UTF-8 whatever the program's bytes."""
    for name, tail, shown in CUTS:
        path = r.file(b"int main()\r\n{\r\n  int x;\r\n  x = 1; " + tail + b"\r\n}\r\n")
        p = subprocess.run([r.tracer, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        try:
            lines = p.stderr.decode("utf-8").splitlines()
        except UnicodeDecodeError as e:
            check(f"cut, {name}: UTF-8", False, f"{e}: {p.stderr[:200]!r}")
            continue
        line = next((l for l in lines if l.startswith("4: ")), "")
        check(f"cut, {name}", line == "4: x = 1; " + shown, f"{line[:200]!r} ({len(line)} characters)")


# ---- Line ends ----

# A word at a bare LF's line end runs on into the next line: `else` here.
LF_PROGRAM = """
    |int main()
    |{
    |  int a;
    |  a = 2;
    |  if (a == 2) {
    |    puts("two");
    |  } else
    |  {
    |    puts("other");
    |  }
    |}
    """


def test_line_ends(r, source_dir, version):
    lf = r.file(dedent(LF_PROGRAM), "lf.c")
    out, err, status = r.trace([], lf)
    plain = r.plain(lf)
    check("LF file: as morvel", (out, status) == (plain[0], plain[2]), f"{out!r} {status} vs {plain}")
    check("LF file: reported in line 0", b"in line 0" in out and status == 1, f"{out!r}")
    lines = err.splitlines()
    check("LF file: diagnostic counts lines as an editor", f"{lf}:8:1: error: not a variable" in lines, err)
    hint = [line for line in lines if "hint" in line]
    check("LF file: one hint line naming --lf", len(hint) == 1 and "--lf" in hint[0] and lf in hint[0], err)

    out, err, status = r.trace(["--lf"], lf)
    want = expected_text("""
        |3: int a;
        |4: a = 2;
        |5: if (a == 2) {
        |6: puts("two");
        |7: else
        |summary: 5 statements, 0 calls, deepest call level 0, exit status 0
        """, lf)
    check("--lf: runs as the CR LF file does", (out, status) == (b"two\n", 0), f"{out!r} {status}")
    check("--lf: trace, no hint", err == want, f"\n{err}--- wanted\n{want}")

    # An error with --lf: the report counts the CRs added, the diagnostic the file's lines.
    bad = r.file("int main()\n{\n  int x;\n  x = y;\n}\n")
    out, err, status = r.trace(["--lf"], bad)
    check("--lf error: report", out == b"\nnot a variable in line 3\n\n  x = y;", repr(out))
    check("--lf error: diagnostic", f"{bad}:4:8: error: not a variable\n  x = y;\n       ^\n" in err, err)
    check("--lf: a CR LF file is unchanged", r.trace(["--lf"], r.file(crlf(dedent(LF_PROGRAM))))[0] == b"two\n")

    for name, text in (("CR LF", crlf(dedent(LF_PROGRAM))), ("mixed", "int main()\r\n{\n}\n"), ("one line", "int main() { }")):
        err = r.trace([], r.file(text))[1]
        check(f"no hint for a {name} file", "hint" not in err, err)


# ---- Options, output and usage ----

def test_usage(r, source_dir, version):
    prog = r.file(crlf("int main()\n{\n  print(1);\n}\n"))
    directory = os.path.join(r.tmp, "dir")
    os.makedirs(directory, exist_ok=True)
    cases = [  # arguments, status, a pattern of standard error
        ([], 2, r"morvel-trace: no program file given \(try --help\)\n"),
        (["--bogus", prog], 2, r"morvel-trace: unknown option '--bogus' \(try --help\)\n"),
        (["-x", prog], 2, r"morvel-trace: unknown option '-x' .*\n"),
        ([prog, "--steps"], 2, r"morvel-trace: option '--steps' needs a value .*\n"),
        (["--steps", "x", prog], 2, r"morvel-trace: option '--steps' needs a positive number, not 'x' .*\n"),
        (["--steps=0", prog], 2, r".*needs a positive number, not '0'.*\n"),
        (["--steps", "99999999999999999999", prog], 2, r".*needs a positive number.*\n"),
        (["--vars=1", prog], 2, r"morvel-trace: option '--vars' takes no value .*\n"),
        (["--output=", prog], 2, r"morvel-trace: option '--output' needs a file name .*\n"),
        ([prog, prog], 2, r"morvel-trace: one program file expected.*\n"),
        ([os.path.join(r.tmp, "missing.c")], 1, r"morvel-trace: cannot read .*missing\.c: No such file or directory\n"),
        ([directory], 1, r"morvel-trace: cannot read .*dir: Is a directory\n"),
        (["--output", os.path.join(r.tmp, "no", "such", "dir"), prog], 1, r"morvel-trace: cannot open .*dir: No such file or directory\n"),
        (["--output", "/dev/full", prog], 1, r"morvel-trace: cannot write the trace to /dev/full: No space left on device\n"),
    ]
    for args, status, pattern in cases:
        out, err, got = r.run([r.tracer] + args)
        name = "usage " + " ".join(a.replace(r.tmp, "TMP") for a in args)
        check(name, got == status, f"status {got}")
        check(name, re.fullmatch(pattern, err), f"stderr {err!r}")
        if status == 2 or "cannot read" in pattern:
            check(name, out == b"", f"output {out!r}")

    out, err, status = r.run([r.tracer, "--version"])
    check("--version", (out, err, status) == (f"morvel-trace {version}\n".encode(), "", 0), f"{out!r} {err!r} {status}")
    out, err, status = r.run([r.tracer, "--vars", "--help", "--bogus"])
    check("--help", status == 0 and err == "" and out.startswith(b"Usage: morvel-trace [OPTIONS] FILE\n"), f"{out!r}")
    for option in (b"--vars", b"--calls", b"--steps N", b"--lf", b"--output PATH", b"--version"):
        check(f"--help names {option.decode()}", option in out)

    # The trace in a file; options after the file and `--` work as well.
    trace_file = os.path.join(r.tmp, "trace.txt")
    out, err, status = r.run([r.tracer, prog, "--output", trace_file])
    with open(trace_file) as f:
        written = f.read()
    check("--output: trace in the file", written == "3: print(1);\nsummary: 1 statement, 0 calls, deepest call level 0, exit status 0\n", written)
    check("--output: nothing on stderr, output kept", (out, err, status) == (b"1 ", "", 0), f"{out!r} {err!r}")
    test_output_refused(r, prog, directory)
    dashed = r.file(crlf("int main()\n{\n  print(2);\n}\n"), "-dash.c")
    out, err, status = r.run([r.tracer, "--calls", "--", dashed])
    check("-- ends the options", (out, status) == (b"2 ", 0), f"{out!r} {err!r}")

    # Output and trace in one pipe or file keep their order; a trace line
    # starts a line of its own.
    two = r.file(crlf("int main()\n{\n  print(1);\n  puts(\"two\");\n}\n"))
    combined = ('3: print(1);\n1 \n4: puts("two");\ntwo\n'
                "summary: 2 statements, 0 calls, deepest call level 0, exit status 0\n").encode()
    p = subprocess.run([r.tracer, two], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    check("2>&1 on a pipe: in order", p.stdout == combined, repr(p.stdout))
    both = os.path.join(r.tmp, "both.txt")
    with open(both, "wb") as f:
        subprocess.run([r.tracer, two], stdout=f, stderr=subprocess.STDOUT, timeout=60)
    check("2>&1 to a file: in order", open(both, "rb").read() == combined, repr(open(both, "rb").read()))

    # A closed standard input reads as its end, in both commands.
    counter = r.file(crlf("int main()\n{\n  print(getche());\n}\n"))
    for argv in ([r.morvel], [r.tracer, "--output", os.devnull]):
        p = subprocess.run(argv + [counter], stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                           preexec_fn=lambda: os.close(0))
        check(f"{os.path.basename(argv[0])}: closed standard input", (p.stdout, p.returncode) == (b"-1 ", 0),
              f"{p.stdout!r} {p.returncode}")

    # A full trace device stops an endless run.
    forever = r.file(crlf("int main()\n{\n  while (1) {\n  }\n}\n"))
    out, err, status = r.run([r.tracer, "--output", "/dev/full", forever])
    check("--output /dev/full stops an endless run", status == 1 and "No space left" in err, f"{status} {err!r}")

    # Standard output that cannot be written: as morvel, with the message.
    with open("/dev/full", "wb") as full:
        p = subprocess.run([r.tracer, "--output", "/dev/null", os.path.join(r.source_dir, "examples", "countdown.c")],
                           stdout=full, stderr=subprocess.PIPE, timeout=300)
    check("standard output on /dev/full", p.returncode == 1 and b"morvel-trace: cannot write standard output\n" in p.stderr,
          f"{p.returncode} {p.stderr!r}")


def test_output_refused(r, prog, directory):
    """--output naming the program, standard input's file or a directory is
    refused, however the name is spelt, and the file is left as it was."""
    original = open(prog, "rb").read()
    data = r.file(b"7\r\n", "input.txt")
    symlink, hardlink = os.path.join(r.tmp, "link.c"), os.path.join(r.tmp, "hard.c")
    os.symlink(prog, symlink)
    os.link(prog, hardlink)
    dotted = os.path.join(os.path.dirname(prog), ".", "dir", "..", os.path.basename(prog))
    program_refused = r"morvel-trace: --output .* is the program file .*: the trace would overwrite it\n"
    cases = [  # name, --output, standard input's file, pattern of standard error
        ("the program's own name", prog, None, program_refused),
        ("the program through ./ and ..", dotted, None, program_refused),
        ("a symbolic link to the program", symlink, None, program_refused),
        ("a hard link of the program", hardlink, None, program_refused),
        ("standard input's file", data, data, r"morvel-trace: --output .* is the file standard input reads: .*\n"),
        ("standard input's file through a link", os.path.join(r.tmp, ".", "input.txt"), data, r".* standard input reads.*\n"),
        ("a directory", directory, None, r"morvel-trace: --output .*dir is a directory\n"),
        ("a directory spelt with a slash", directory + "/", None, r".* is a directory\n"),
    ]
    for name, output, stdin_path, pattern in cases:
        with open(stdin_path or os.devnull, "rb") as stdin:
            p = subprocess.run([r.tracer, "--output", output, prog], stdin=stdin, capture_output=True, timeout=60)
        err = p.stderr.decode(errors="replace")
        check(f"--output {name}: refused", (p.returncode, p.stdout) == (2, b""), f"{p.returncode} {p.stdout!r}")
        check(f"--output {name}: says why", re.fullmatch(pattern, err), repr(err))
    check("--output refused: the program is untouched", open(prog, "rb").read() == original)
    check("--output refused: the input is untouched", open(data, "rb").read() == b"7\r\n")
    # What only shares a device with an input, and a file not made yet, are fine.
    fresh = os.path.join(r.tmp, "fresh.txt")
    for output in (os.devnull, fresh):
        with open(os.devnull, "rb") as stdin:
            p = subprocess.run([r.tracer, "--output", output, prog], stdin=stdin, capture_output=True, timeout=60)
        check(f"--output {output}: accepted", (p.returncode, p.stdout, p.stderr) == (0, b"1 ", b""),
              f"{p.returncode} {p.stdout!r} {p.stderr!r}")


# ---- The learner's check ----

# A program with four findings, two errors on one line: the check lists
# them, and before a run they come first, the probable cause after the
# error report.
FOUR_FINDINGS = """
        |int f(int a)
        |{
        |  if (a == 1) { return 1; }
        |  else if (a == 2) { return 2; }
        |  return 3;
        |}
        |int main()
        |{
        |  print(f(1));
        |  x++;
        |}
        """

# name, program (CR LF ends unless bytes), options, the exact standard
# output of --check (FILE: the program's path), its status.
CHECKS = [
    ("no findings: nothing runs, the counts alone", """
        |int main()
        |{
        |  print(1);
        |}
        """, [], """
        |0 errors, 0 warnings, 0 notes
        """, 0),
    ("else if: the lines the replacement touches as they will read", """
        |int main()
        |{
        |  int a;
        |  if (a == 1) {
        |    puts("one");
        |  } else if (a == 2) {
        |    puts("two");
        |  }
        |}
        """, [], """
        |FILE:6:5: error: morvel's else must be followed by a block: `else if` runs when the first condition is false, but when it is true, the else skips on to the end of the enclosing block. Write else { if ... }. [else-if]
        |  } else if (a == 2) {
        |    ^~~~~~~
        |  write instead:
        |  } else { if (a == 2) {
        |    puts("two");
        |  } }
        |1 error, 0 warnings, 0 notes
        """, 1),
    ("++ after a tab, UTF-8 and a byte of no sequence: one column each; morvel's report",
     b"int main()\r\n{\r\n  int x;\r\n\tputs(\"\xc3\xa9\xff\xc3\xa9\"); x++;\r\n}\r\n", [], """
        |FILE:4:18: error: morvel has no ++: write x = x + 1. [increment]
        |\tputs("é?é"); x++;
        |\t              ^~
        |  write instead: puts("é?é"); x = x + 1;
        |  morvel reports: syntax error
        |1 error, 0 warnings, 0 notes
        """, 1),
    ("findings in the order of the text, errors and a warning counted", FOUR_FINDINGS, [], """
        |FILE:4:3: error: morvel's else must be followed by a block: `else if` runs when the first condition is false, but when it is true, the else skips on to the end of the enclosing block. Write else { if ... }. [else-if]
        |  else if (a == 2) { return 2; }
        |  ^~~~~~~
        |  write instead: else { if (a == 2) { return 2; } }
        |FILE:5:3: warning: morvel's return ends only the block it stands in: after the return on line 4, this code is still run, where C would have left the function. Put the return last. [after-return]
        |  return 3;
        |  ^~~~~~~~~
        |FILE:10:3: error: no variable x is declared here: a function sees its own parameters and locals declared before this point, and the globals. [unknown-name]
        |  x++;
        |  ^
        |  morvel reports: not a variable
        |FILE:10:4: error: morvel has no ++: write x = x + 1. [increment]
        |  x++;
        |   ^~
        |  write instead: x = x + 1;
        |  morvel reports: syntax error
        |3 errors, 1 warning, 0 notes
        """, 1),
    ("a warning alone: status 1", """
        |int f(int a)
        |{
        |  return a;
        |}
        |int main()
        |{
        |  print(f(1, 2));
        |}
        """, [], """
        |FILE:7:9: warning: f takes 1 argument: morvel ignores the extra arguments of this call. [argument-count]
        |  print(f(1, 2));
        |        ^~~~~~~
        |0 errors, 1 warning, 0 notes
        """, 1),
    ("a note alone: status 0; a deletion that leaves the line blank",
     b"int main()\r\n{\r\n}\r\n\x00  \r\n", [], """
        |FILE:4:1: note: the text ends at this zero byte: morvel never reads the 4 bytes after it. [zero-byte]
        |
        |^
        |  write instead: nothing (delete the line)
        |0 errors, 0 warnings, 1 note
        """, 0),
    ("bare LF ends: the replacement is told, not shown", LF_PROGRAM.encode(), [], """
        |FILE:1:11: warning: this text has bare LF line ends; morvel expects CR LF: a word at the end of a line runs on into the next (else, then { on the next line, is one word), and error reports count every line as line 0. Convert the line ends. [lf-line-ends]
        |int main()
        |          ^
        |  write instead: the same text, each line ended by CR LF
        |0 errors, 1 warning, 0 notes
        """, 1),
    ("--lf: bare LF ends read as CR LF", LF_PROGRAM.encode(), ["--lf"], """
        |0 errors, 0 warnings, 0 notes
        """, 0),
    ("--lf: places are the file's own lines", b"int main()\n{\n  int a;\n  a++;\n}\n", ["--lf"], """
        |FILE:4:4: error: morvel has no ++: write x = x + 1. [increment]
        |  a++;
        |   ^~
        |  write instead: a = a + 1;
        |  morvel reports: syntax error
        |1 error, 0 warnings, 0 notes
        """, 1),
]


def check_file(r, program):
    return r.file(program if isinstance(program, bytes) else crlf(dedent(program)))


def test_check(r, source_dir, version):
    for name, program, options, want, status in CHECKS:
        if isinstance(program, bytes) and program.startswith(b"\n"):
            program = dedent(program.decode()).encode()  # LF_PROGRAM, kept with its LF ends
        path = check_file(r, program)
        out, err, got = r.trace(["--check"] + options, path)
        want = expected_text(want, path)
        check(f"--check {name}", out.decode(errors="replace") == want, f"\n{out.decode(errors='replace')}--- wanted\n{want}")
        check(f"--check {name}: status", got == status, f"status {got}")
        check(f"--check {name}: nothing on standard error", err == "", repr(err))
    test_check_long_texts(r)
    test_check_usage(r)
    test_check_in_the_manual(r, source_dir)


def test_check_in_the_manual(r, source_dir):
    """The README's --check example prints what the README shows, and its
    run names the probable cause shown there."""
    readme = open(os.path.join(source_dir, "README.md"), encoding="utf-8").read()
    section = readme.split("### Checking without running: --check", 1)[1]
    program = re.search(r"```c\n(.*?)```", section, re.S).group(1)
    shown = re.search(r"```text\n(.*?)```", section, re.S).group(1)
    directory = os.path.join(r.tmp, "manual")
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "prog.c"), "wb") as f:
        f.write(crlf(program).encode())
    tracer = os.path.abspath(r.tracer)
    run = lambda args: subprocess.run([tracer] + args + ["prog.c"], cwd=directory, capture_output=True, timeout=60)
    p = run(["--check"])
    check("README --check example", (p.stdout.decode(), p.returncode) == (shown, 1), p.stdout.decode())
    cause = re.search(r"```text\n(prog\.c:10:7: .*?)```", readme, re.S).group(1)
    err = run([]).stderr.decode()
    check("README probable cause example", err.endswith(cause), err)


def test_check_long_texts(r):
    # A long line is shown as a window around the finding, the caret under it.
    path = r.file(b"int main()\r\n{\r\n  int x;\r\n  " + b"x = 1; " * 100 + b"x++; " + b"x = 2; " * 100 + b"\r\n}\r\n")
    lines = r.trace(["--check"], path)[0].decode().splitlines()
    shown, caret = lines[1], lines[2]
    check("--check long line: a window", shown.startswith("...") and shown.endswith("...") and len(shown) < 200,
          repr(shown))
    check("--check long line: caret under ++", caret.index("^~") == shown.index("x++") + 1 and caret.strip() == "^~",
          f"{shown!r}\n{caret!r}")
    check("--check long line: every line bounded", max(map(len, lines)) < 200, repr(lines))

    # What the 9,999-byte cut cuts off is counted past the 10,000 bytes morvel reads.
    text = b"int main()\r\n{\r\n" + b"  print(1);\r\n" * 1200 + b"}\r\n"
    out, err, status = r.trace(["--check"], r.file(text))
    check("--check cut: the bytes cut off", f"the {len(text) - 9999} bytes from here to line 1204".encode() in out
          and status == 1, out[-600:])

    # Past 1 MiB the check says how much it read.
    big = r.file(b"int main()\r\n{\r\n}\r\n" + b" " * (2 << 20))
    out, err, status = r.trace(["--check"], big)
    check("--check past 1 MiB: said", err == f"morvel-trace: only the first 1048576 bytes of {big} were checked\n",
          repr(err))
    check("--check past 1 MiB: a note, status 0", out.endswith(b"0 errors, 0 warnings, 1 note\n") and status == 0,
          repr(out[-300:]))


def test_check_usage(r):
    prog = r.file(crlf("int main()\n{\n  print(1);\n}\n"))
    trace_only = r"morvel-trace: option '{}' is about a trace: --check runs nothing \(try --help\)\n"
    cases = [  # arguments, status, a pattern of standard error
        (["--check"], 2, r"morvel-trace: no program file given \(try --help\)\n"),
        (["--check=yes", prog], 2, r"morvel-trace: option '--check' takes no value \(try --help\)\n"),
        (["--check", "--vars", prog], 2, trace_only.format("--vars")),
        ([prog, "--calls", "--check"], 2, trace_only.format("--calls")),
        (["--check", "--steps", "5", prog], 2, trace_only.format("--steps")),
        (["--check", "--output", os.path.join(r.tmp, "out.txt"), prog], 2, trace_only.format("--output")),
        (["--check", "--lf", prog, prog], 2, r"morvel-trace: one program file expected.*\n"),
        (["--check", os.path.join(r.tmp, "missing.c")], 1, r"morvel-trace: cannot read .*missing\.c: No such file or directory\n"),
    ]
    for args, status, pattern in cases:
        out, err, got = r.run([r.tracer] + args)
        name = "--check usage " + " ".join(a.replace(r.tmp, "TMP") for a in args)
        check(name, (got, out) == (status, b""), f"status {got}, output {out!r}")
        check(name, re.fullmatch(pattern, err), f"stderr {err!r}")
    check("--check --output: no file made", not os.path.exists(os.path.join(r.tmp, "out.txt")))
    with open("/dev/full", "wb") as full:
        p = subprocess.run([r.tracer, "--check", prog], stdout=full, stderr=subprocess.PIPE, timeout=60)
    check("--check to /dev/full", (p.returncode, p.stderr) == (1, b"morvel-trace: cannot write standard output\n"),
          f"{p.returncode} {p.stderr!r}")
    out = r.run([r.tracer, "--help"])[0]
    check("--help names --check", b"--check" in out, repr(out))


# Before a run: the findings, one line each, on standard error, then the
# trace; after an error report, the finding that probably caused it.
RUNS = [
    ("findings first, then the trace; the cause nearest before the error, with morvel's message",
     FOUR_FINDINGS, [], """
        |FILE:4:3: error: morvel's else must be followed by a block: `else if` runs when the first condition is false, but when it is true, the else skips on to the end of the enclosing block. Write else { if ... }. [else-if]
        |FILE:5:3: warning: morvel's return ends only the block it stands in: after the return on line 4, this code is still run, where C would have left the function. Put the return last. [after-return]
        |FILE:10:3: error: no variable x is declared here: a function sees its own parameters and locals declared before this point, and the globals. [unknown-name]
        |FILE:10:4: error: morvel has no ++: write x = x + 1. [increment]
        |9: print(f(1));
        |9: call f(1)
        |3:   if (a == 1) { return 1; }
        |3:   return 1; }
        |3:   f returned 1
        |10: x++;
        |10: error: not a variable
        |summary: 4 statements, 1 call, deepest call level 1, exit status 1
        |FILE:10:4: error: not a variable
        |  x++;
        |   ^
        |morvel-trace: probable cause: FILE:10:3: no variable x is declared here: a function sees its own parameters and locals declared before this point, and the globals. [unknown-name]
        """, 1),
    ("main() not found: the cause has no place, so morvel's message picks it", """
        |int f(int a)
        |{
        |  if (a) {
        |    print(1);
        |  print(2);
        |}
        |int main()
        |{
        |  f(1);
        |}
        """, [], """
        |FILE:7:1: error: the body of f (line 2) is still open where this function begins: 1 closing brace(s) missing, so morvel reads this function as part of it and never registers it. [missing-brace]
        |summary: 0 statements, 0 calls, deepest call level 0, exit status 1
        |morvel-trace: probable cause: FILE:7:1: the body of f (line 2) is still open where this function begins: 1 closing brace(s) missing, so morvel reads this function as part of it and never registers it. [missing-brace]
        """, 1),
    ("bare LF ends: with no error found, the warning is the cause", LF_PROGRAM, ["lf"], """
        |FILE:1:11: warning: this text has bare LF line ends; morvel expects CR LF: a word at the end of a line runs on into the next (else, then { on the next line, is one word), and error reports count every line as line 0. Convert the line ends. [lf-line-ends]
        |3: int a;
        |4: a = 2;
        |5: if (a == 2) {
        |6: puts("two");
        |7: else
        |8: error: not a variable
        |summary: 5 statements, 0 calls, deepest call level 0, exit status 1
        |FILE:8:1: error: not a variable
        |  {
        |^
        |morvel-trace: probable cause: FILE:1:11: this text has bare LF line ends; morvel expects CR LF: a word at the end of a line runs on into the next (else, then { on the next line, is one word), and error reports count every line as line 0. Convert the line ends. [lf-line-ends]
        |morvel-trace: hint: FILE has LF line ends; morvel expects CR LF: use --lf, or convert it with sed -i 's/$/\\r/' FILE
        """, 1),
    ("an error the check cannot foresee: a finding after it about something else is not blamed", """
        |int main()
        |{
        |  print(1 / 0);
        |  f(1);
        |}
        """, [], """
        |FILE:4:3: error: no function f is defined, and morvel has no such built-in (its built-ins are getche, putch, puts, print and getnum). [unknown-function]
        |3: print(1 / 0);
        |3: error: division by zero
        |summary: 1 statement, 0 calls, deepest call level 0, exit status 1
        |FILE:3:15: error: division by zero
        |  print(1 / 0);
        |              ^
        """, 1),
]


def test_findings_before_run(r, source_dir, version):
    for name, program, flags, want, status in RUNS:
        path = r.file(dedent(program) if "lf" in flags else crlf(dedent(program)))
        out, err, got = r.trace([], path)
        want = expected_text(want, path)
        check(name, err == want, f"\n{err}--- wanted\n{want}")
        check(f"{name}: status", got == status, f"status {got}")
    # With --output the findings stay on standard error, the trace in its file.
    path = r.file(crlf("int main()\n{\n  int i;\n  while (i < 1) {\n    i = i + 1;\n    return i;\n  }\n}\n"))
    trace_file = os.path.join(r.tmp, "trace.txt")
    out, err, status = r.trace(["--output", trace_file], path)
    written = open(trace_file).read()
    check("--output: the findings on standard error", split_findings(err, path) == (["return-in-loop"], ""), repr(err))
    check("--output: the trace alone in its file", written.startswith("3: int i;\n") and path not in written, written)


# ---- Same output and status as morvel ----

HOSTILE = [
    b"",
    b"int main()",
    b"int x;\r\n",
    b"int main() { return 0; }\x1a",
    b"int main() { print(1); }\x00 garbage \xff",
    b"int main() { puts(\"unterminated); }\r\n",
    b"int main() { return " + b"(" * 30000 + b"1; }",
    b"int main() " + b"{" * 10000,
    bytes(range(256)) * 40,
    b"int main() { int x; x = " + b"9" * 200 + b"; }",
    b"int f(int n) { return f(n + 1); }\r\nint main() { f(0); }\r\n",
    b"int main() { int i; while (i < 300) { int t; i = i + 1; } }\r\n",
    b"int main() { " + b"print(1); " * 1200 + b"}",
    b"int main() { f(" + b"1, " * 40 + b"1); }\r\nint f(int a) { return a; }\r\n",
    b"int main() { print(1 / 0); }\r\n",
    b"int main() { do { } while (0) x; }\r\n",
    b"char c; int main() { c = getche(); putch(c); print(getnum()); }\r\n",
    b"int main() { end; }",
    b"main() { }",
    b"int a b;\r\n",
]


def programs(r, source_dir):
    """(label, path, standard input, whether it may run for ever) of every
    program to compare: the fuzz corpus holds endless ones."""
    found = []
    # The benchmarks take minutes in the slow builds (sanitizers, no caches).
    directories = ["examples", "bench", os.path.join("fuzz", "corpus")]
    if os.environ.get("MORVEL_SLOW_BUILD"):
        directories.remove("bench")
    for directory in directories:
        full = os.path.join(source_dir, directory)
        if not os.path.isdir(full):
            continue
        corpus = directory.endswith("corpus")
        for name in sorted(os.listdir(full)):
            path = os.path.join(full, name)
            if corpus or name.endswith(".c"):
                stdin_path = path[:-2] + ".in"
                stdin = open(stdin_path, "rb").read() if os.path.exists(stdin_path) else b""
                found.append((f"{directory}/{name}", path, stdin, corpus))
    for name, program, options, *_ in TRACES:  # the --steps ones run for ever
        found.append((name, r.file(crlf(dedent(program))), b"", any(o.startswith("--steps") for o in options)))
    for i, text in enumerate(HOSTILE):
        found.append((f"hostile {i}", r.file(text), b"A 12\r\n", False))
    found.append(("LF program", r.file(dedent(LF_PROGRAM)), b"", False))
    return found


OPTION_SETS = ([], ["--vars"], ["--calls"], ["--output", os.devnull], ["--lf", "--vars"])
LONG = ["--steps", "1000000"]


def test_same_as_morvel(r, source_dir, version):
    for label, path, stdin, may_not_end in programs(r, source_dir):
        if may_not_end and r.trace(LONG + ["--output", os.devnull], path, stdin)[2] == 3:
            for options in OPTION_SETS:  # too long to wait for: it survives each option
                out, err, status = r.trace(LONG + options, path, stdin)
                check(f"{label} {' '.join(options)} (long)", status == 3, f"status {status}: {err[-200:]!r}")
            continue
        want = r.plain(path, stdin)
        for options in OPTION_SETS:
            out, err, status = r.trace(options, path, stdin)
            name = f"{label} {' '.join(options)}"
            if "--lf" in options:  # the text changes, so only survival counts
                out, err, status = r.trace(LONG + options, path, stdin)
                check(name, status in (0, 1, 3) and "summary: " in err, f"status {status}: {err[-200:]!r}")
                continue
            check(name, (out, status) == (want[0], want[2]),
                  f"status {status} vs {want[2]}, output differs: {out[:80]!r} vs {want[0][:80]!r}")
            check(name, "summary: " in err or "--output" in options, f"no summary: {err[-200:]!r}")


# ---- Bounded memory ----

def peak_rss_kb(r, argv):
    """The peak RSS of one child run, measured in a fresh process of its own."""
    code = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, "
            "stderr=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    # The sanitizer keeps freed memory in a quarantine that fills as the run
    # goes on: none here, where no use after a free is looked for.
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
               ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
    return int(subprocess.run([sys.executable, "-c", code] + argv, capture_output=True, text=True, timeout=600,
                              env=env).stdout)


def test_memory(r, source_dir, version):
    forever = r.file(crlf("int f(int n)\n{\n  return n + 1;\n}\nint main()\n{\n  int i;\n  while (1) {\n    i = f(i);\n  }\n}\n"))
    # The first run is long enough for the allocators to have taken what
    # they keep; a run ten times longer (about 120 MB more trace) may then
    # grow by a few huge pages at most, where a leak of one block per step
    # (32 bytes at least) would take 115 MB or more.
    small = peak_rss_kb(r, [r.tracer, "--vars", "--steps", "400000", forever])
    large = peak_rss_kb(r, [r.tracer, "--vars", "--steps", "4000000", forever])
    check("a long trace streams", large - small < 16384, f"peak RSS {small} KB, then {large} KB")


def expected_step_lines(path):
    with open(path) as f:
        return [int(line) for line in f if line.strip() and not line.startswith("#")]


def test_steps(r, source_dir, version):
    """The statements shown, as the playground's step view shows them
    (tests/steps: a block's `{` is no step)."""
    steps = os.path.join(source_dir, "tests", "steps")
    err = r.run([r.tracer, os.path.join(steps, "blocks.c")])[1]
    shown = [int(m.group(1)) for m in re.finditer(r"^(\d+): +(.*)$", err, re.M)
             if not re.match(r"call \w+\(|\w+ returned ", m.group(2))]
    expected = expected_step_lines(os.path.join(steps, "blocks.lines"))
    check("steps: the statement lines of blocks.c", shown == expected, f"{shown} != {expected}")


SECTIONS = {"lines": test_lines, "line_ends": test_line_ends, "usage": test_usage,
            "check": test_check, "findings_before_run": test_findings_before_run,
            "same_as_morvel": test_same_as_morvel, "memory": test_memory,
            "steps": test_steps}


def main():
    section, morvel, tracer, source_dir, version = sys.argv[1:6]
    with tempfile.TemporaryDirectory() as tmp:
        r = Runner(morvel, tracer, tmp)
        r.source_dir = source_dir
        SECTIONS[section](r, source_dir, version)
    for failure in failures:
        print("FAIL", failure)
    print(f"{section}: {checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
