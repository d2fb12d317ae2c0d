#!/usr/bin/env python3
"""SIGINT and SIGTERM end a run of either command with everything it printed
written out and the conventional status, on a pseudo-terminal (Ctrl-C typed)
and on a pipe (the signal sent). Waits for output by polling with a generous
timeout, never by sleeping a fixed time.

usage: interrupt_test.py MORVEL MORVEL_TRACE
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

TIMEOUT = 60.0

COUNTER = (
    "int main()\r\n"
    "{\r\n"
    "  int i;\r\n"
    "  while (1) {\r\n"
    "    i = i + 1;\r\n"
    "    print(i);\r\n"
    "    putch(10);\r\n"
    "  }\r\n"
    "}\r\n"
)

PROMPT = 'int main()\r\n{\r\n  int c;\r\n  print("key?");\r\n  c = getche();\r\n  puts("after");\r\n}\r\n'

failures = []


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def read_until(fd, chunks, done, name):
    """Reads fd into chunks until done(bytes so far) or the timeout."""
    deadline = time.monotonic() + TIMEOUT
    while not done(b"".join(chunks)):
        left = deadline - time.monotonic()
        if left <= 0:
            failures.append(f"{name}: no output within {TIMEOUT} s")
            return False
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:  # a pseudo-terminal whose other side closed
                data = b""
            if not data:
                return done(b"".join(chunks))
            chunks.append(data)
    return True


def drain(fd, chunks):
    """Reads fd to its end (bounded by the timeout)."""
    read_until(fd, chunks, lambda _: False, "drain")
    failures[:] = [f for f in failures if not f.startswith("drain")]


def counted_lines_intact(name, out):
    """1, 2, 3 ... each on a line of its own; the last may lack its line end."""
    lines = out.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    check(name, len(lines) >= 1, "nothing printed")
    for n, line in enumerate(lines, 1):
        if line != f"{n} ":
            check(name, False, f"line {n} is {line!r}")
            return


def wait_status(pid, name):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.05)
    os.kill(pid, signal.SIGKILL)
    failures.append(f"{name}: did not end within {TIMEOUT} s")
    return None


def on_terminal(name, argv, program, wanted, keys=None, stderr_path=None):
    """Runs argv on a pseudo-terminal, waits for `wanted` in its output,
    types Ctrl-C; returns (output, status)."""
    pid, master = pty.fork()
    if pid == 0:
        attributes = termios.tcgetattr(0)
        attributes[3] &= ~termios.ECHO  # the ^C typed is not shown
        attributes[3] |= termios.NOFLSH  # nor is output already written dropped by the terminal
        termios.tcsetattr(0, termios.TCSANOW, attributes)
        if stderr_path:
            fd = os.open(stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(fd, 2)
        os.execv(argv[0], argv + [program])
    chunks = []
    if read_until(master, chunks, lambda b: wanted in b.replace(b"\r\n", b"\n"), name):
        os.write(master, b"\x03")  # the terminal sends SIGINT
    drain(master, chunks)
    status = wait_status(pid, name)
    os.close(master)
    return b"".join(chunks).replace(b"\r\n", b"\n").decode(errors="replace"), status


def on_pipe(name, argv, program, signo, stderr_file):
    """Runs argv with its output on a pipe, waits for the first bytes, sends
    signo; returns (output, status)."""
    proc = subprocess.Popen(argv + [program], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr_file)
    chunks = []
    if read_until(proc.stdout.fileno(), chunks, lambda b: len(b) > 0, name):
        proc.send_signal(signo)
    drain(proc.stdout.fileno(), chunks)
    try:
        status = proc.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = None
        failures.append(f"{name}: did not end within {TIMEOUT} s")
    return b"".join(chunks).decode(errors="replace"), status


def main():
    morvel, tracer = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        counter = os.path.join(tmp, "counter.c")
        prompt = os.path.join(tmp, "prompt.c")
        with open(counter, "w", newline="") as f:
            f.write(COUNTER)
        with open(prompt, "w", newline="") as f:
            f.write(PROMPT)
        err = os.path.join(tmp, "stderr")
        commands = {"morvel": [morvel], "morvel-trace": [tracer, "--output", os.path.join(tmp, "trace")]}

        for name, argv in commands.items():
            out, status = on_terminal(f"{name} terminal", argv, counter, b"1 \n", stderr_path=err)
            check(f"{name} terminal", status == 130, f"status {status}")
            counted_lines_intact(f"{name} terminal", out)

            # Ctrl-C while the program waits for a key: the prompt stays.
            out, status = on_terminal(f"{name} prompt", argv, prompt, b"key? ", stderr_path=err)
            check(f"{name} prompt", status == 130, f"status {status}")
            check(f"{name} prompt", out == "key? ", f"output {out!r}")

            for signo, wanted in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
                label = f"{name} pipe {signal.Signals(signo).name}"
                with open(err, "wb") as stderr_file:
                    out, status = on_pipe(label, argv, counter, signo, stderr_file)
                check(label, status == wanted, f"status {status}")
                counted_lines_intact(label, out)

        # morvel-trace says where the run was; its trace ends with the summary.
        with open(err, "wb") as stderr_file:
            on_pipe("morvel-trace where", commands["morvel-trace"], counter, signal.SIGINT, stderr_file)
        with open(err) as f:
            told = f.read()
        check("morvel-trace where", re.fullmatch(r"morvel-trace: interrupted by SIGINT at line [4-7], call level 0\n", told),
              f"stderr {told!r}")
        with open(os.path.join(tmp, "trace")) as f:
            last = f.read().splitlines()[-1]
        check("morvel-trace where", re.fullmatch(r"summary: \d+ statements, 0 calls, deepest call level 0, exit status 130", last),
              f"last trace line {last!r}")

        # With --vars, what the statement cut short by the signal changed
        # is told before the summary.
        trace_path = os.path.join(tmp, "vars-trace")
        out, status = on_terminal("morvel-trace --vars prompt", [tracer, "--vars", "--output", trace_path], prompt,
                                  b"key? ", stderr_path=err)
        with open(trace_path) as f:
            tail = f.read().splitlines()[-3:]
        check("morvel-trace --vars prompt", status == 130 and tail[:2] == ["5: c = getche();", "5: -> c=-1"],
              f"status {status}, trace ends {tail!r}")

    for failure in failures:
        print("FAIL", failure)
    print("interrupt checks:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
