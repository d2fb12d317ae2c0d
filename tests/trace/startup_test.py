#!/usr/bin/env python3
"""What both commands do before a run starts: a standard descriptor closed
when they start must not be taken by a file they open (the trace file least
of all), a stop signal ends a wait to open a FIFO that has no writer, and
start-up fits a 16 KB stack (the run itself takes a stack of its own).

usage: startup_test.py MORVEL MORVEL_TRACE
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60.0

failures = []
checks = 0


def check(name, condition, detail):
    global checks
    checks += 1
    if not condition:
        failures.append(f"{name}: {detail}")


def run_closed(argv, closed, stdin=subprocess.DEVNULL):
    """Runs argv with descriptor `closed` closed; returns (stdout, stderr, status)."""
    keep = {0: stdin, 1: subprocess.PIPE, 2: subprocess.PIPE}
    proc = subprocess.run(argv, stdin=keep[0], stdout=keep[1], stderr=keep[2], timeout=TIMEOUT,
                          preexec_fn=lambda: os.close(closed))
    return proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace"), proc.returncode


def read(path):
    with open(path, "rb") as f:
        return f.read().decode(errors="replace")


def test_closed_descriptors(morvel, tracer, tmp):
    prints = os.path.join(tmp, "prints.c")
    with open(prints, "wb") as f:
        f.write(b"int main() { print(6 * 7); x = 1; }\r\n")
    reads = os.path.join(tmp, "reads.c")
    with open(reads, "wb") as f:
        f.write(b"int main() { int c; c = getche(); print(c); }\r\n")
    trace = os.path.join(tmp, "trace.txt")
    report = "not a variable in line 0"
    diagnostic = "error: not a variable\nint main()"  # the editor-style one, on standard error

    # Standard output closed: writing fails as it does for morvel alone, and
    # the program's output goes nowhere else.
    _, err, status = run_closed([morvel, prints], 1)
    check("morvel >&-", (status, err) == (1, "morvel: cannot write standard output\n"), f"{status} {err!r}")
    _, err, traced = run_closed([tracer, "--output", trace, prints], 1)
    written = read(trace)
    check("trace >&-: status as morvel's", traced == status, f"status {traced}, morvel {status}")
    check("trace >&-: no output in the trace", "42" not in written and report not in written, repr(written))
    check("trace >&-: the trace written", "summary:" in written, repr(written))
    check("trace >&-: said", "cannot write standard output" in err, repr(err))

    # Standard error closed: the trace file does not take the messages.
    out, _, status = run_closed([tracer, "--output", trace, prints], 2)
    written = read(trace)
    check("trace 2>&-", status == 1 and out.startswith("42 ") and report in out, f"{status} {out!r}")
    check("trace 2>&-: no diagnostic in the trace", diagnostic not in written, repr(written))
    check("trace 2>&-: the trace written", written.endswith("exit status 1\n"), repr(written))

    # Standard input closed: a read meets its end, and the trace file is
    # neither read nor written through it.
    for argv in ([morvel, reads], [tracer, "--output", trace, reads]):
        out, err, status = run_closed(argv, 0, stdin=None)
        check(f"{os.path.basename(argv[0])} <&-", (out, status) == ("-1 ", 0), f"{status} {out!r} {err!r}")
    written = read(trace)
    check("trace <&-: the trace whole", written.startswith("1: int c;") and written.endswith("exit status 0\n"),
          repr(written))


def blocked_in_open(pid):
    """Whether pid sleeps, waiting for the FIFO's writer where that shows."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/wchan") as f:
            wchan = f.read()
    except OSError:
        return False
    return state == "S" and (wchan in ("", "0") or "fifo" in wchan or "partner" in wchan)


def wait_exit(proc, name):
    try:
        return proc.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        failures.append(f"{name}: still waiting {TIMEOUT} s after the signal")
        return None


def test_fifo_without_writer(morvel, tracer, tmp):
    fifo = os.path.join(tmp, "program.c")
    os.mkfifo(fifo)
    for argv in ([morvel, fifo], [tracer, fifo]):
        for signo in (signal.SIGINT, signal.SIGTERM):
            name = f"{os.path.basename(argv[0])} FIFO {signal.Signals(signo).name}"
            # A shell's background job ignores SIGINT: the command must not inherit that here.
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL,
                                    preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            deadline = time.monotonic() + TIMEOUT
            while not blocked_in_open(proc.pid) and time.monotonic() < deadline:
                time.sleep(0.01)
            proc.send_signal(signo)
            status = wait_exit(proc, name)
            if argv[0] == morvel:  # its own status, as for an interrupted run
                check(name, status == 128 + signo, f"status {status}")
            else:  # the signal's own end, or a status of 128 + its number
                check(name, status in (-signo, 128 + signo), f"status {status}")


def test_small_stack(morvel, tracer, tmp):
    # Where the stack starts within its limit is random, and the
    # environment's strings take the same stack: with a kilobyte of them one
    # start-up in ten overflowed it, so sixty tell. A few KB more would leave
    # too little for the C library's own start-up.
    if os.environ.get("MORVEL_SANITIZED"):  # the sanitizers' own allocator needs more
        return
    program = os.path.join(tmp, "deep.c")
    with open(program, "wb") as f:
        f.write(b"int x;\r\nint main() { x = " + b"(" * 2000 + b"1" + b")" * 2000 + b"; print(x); }\r\n")
    for argv in ([morvel, program], [tracer, "--calls", program]):
        name = f"{os.path.basename(argv[0])} under ulimit -s 16"
        outcomes = set()
        for _ in range(60):
            proc = subprocess.run([shutil.which("bash"), "-c", 'ulimit -s 16 && exec "$@"', "bash"] + argv,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT,
                                  env={"PATH": "/usr/bin:/bin", "PAD": "x" * 1000})
            outcomes.add((proc.returncode, proc.stdout.decode(errors="replace")))
        check(name, outcomes == {(0, "1 ")}, f"outcomes {sorted(outcomes)}")


def test_address_space(tracer, tmp):
    # Under an address-space limit the traced run, like morvel's, ends with
    # its output, "nesting too deep" or "out of memory": never a signal, and
    # never the library's own status for memory running out.
    one = os.path.join(tmp, "one.c")
    with open(one, "wb") as f:
        f.write(b"int main() { print(1); }\r\n")
    deep = os.path.join(tmp, "deep-parens.c")
    with open(deep, "wb") as f:
        f.write(b"int x;\r\nint main() { x = " + b"(" * 2000 + b"1" + b")" * 2000 + b"; print(x); }\r\n")
    for kb in range(1000, 8001, 200):
        limit = f"ulimit -v {kb}"
        start = subprocess.run([shutil.which("bash"), "-c", limit + ' && exec "$@"', "bash", tracer, "--help"],
                               capture_output=True, timeout=TIMEOUT)
        if start.returncode != 0:
            continue  # too tight to start at all (a sanitizer build never starts)
        for program in (one, deep):
            proc = subprocess.run([shutil.which("bash"), "-c", limit + ' && exec "$@"', "bash", tracer, "--calls",
                                   program], stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
            out, err = proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace")
            ran = proc.returncode == 0 and out == "1 "
            told = proc.returncode == 1 and ("nesting too deep" in err or "morvel-trace: out of memory\n" in err)
            check(f"morvel-trace under {limit} on {os.path.basename(program)}", ran or told,
                  f"status {proc.returncode}, stdout {out[:40]!r}, stderr {err[-120:]!r}")


def main():
    morvel, tracer = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as tmp:
        test_closed_descriptors(morvel, tracer, tmp)
        test_fifo_without_writer(morvel, tracer, tmp)
        test_small_stack(morvel, tracer, tmp)
        test_address_space(tracer, tmp)
    for failure in failures:
        print("FAIL", failure)
    print(f"startup: {checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
