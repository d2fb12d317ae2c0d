#!/usr/bin/env python3
"""The test suite's programs that behave as C would are checked clean.

Takes the programs written in the C++ tests (string literals that start a
declaration and hold main), runs each with morvel and, compiled with gcc
and bench/prelude.h (the built-ins in C), natively. A program that
compiles, ends with status 0 under both and writes the same bytes behaves
as C would: the learner's check must report no error and no warning on it.

Usage: check_suite_programs.py SOURCE_DIR MORVEL CHECK_FILES WORK_DIR
"""
import concurrent.futures
import glob
import os
import re
import subprocess
import sys

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", "\"": "\"", "'": "'", "0": "\0"}


def programs(source):
    found = []
    for path in sorted(glob.glob(os.path.join(source, "tests", "*.cpp"))):
        if os.path.basename(path).startswith("check"):
            continue  # the check's own tests show findings on purpose
        text = open(path, encoding="utf-8", errors="replace").read()
        joined = re.sub(r'"\s*\n\s*"', "", text)
        for m in LITERAL.finditer(joined):
            p = re.sub(r"\\(.)", lambda e: ESCAPES.get(e.group(1), e.group(1)), m.group(1))
            if re.match(r"\s*(int|char)\s+\w+", p) and "main" in p:
                found.append(p.replace("\r\n", "\n").replace("\n", "\r\n"))
    return found


def run(command, timeout=5):
    try:
        return subprocess.run(command, input=b"", capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def main():
    source, morvel, check_files, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    def behaves_as_c(numbered):
        n, text = numbered
        path = os.path.join(work, "p%03d.c" % n)
        open(path, "w", newline="").write(text)
        m = run([morvel, path])
        if not m or m.returncode != 0:
            return None
        exe = os.path.join(work, "p%03d" % n)
        built = subprocess.run(["gcc", "-std=gnu11", "-w", "-fwrapv", "-include",
                                os.path.join(source, "bench", "prelude.h"), "-x", "c", path, "-o", exe],
                               capture_output=True)
        if built.returncode != 0:
            return None
        c = run([exe])
        return path if c and c.returncode == 0 and c.stdout == m.stdout else None

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        as_c = [p for p in pool.map(behaves_as_c, enumerate(programs(source))) if p]
    checked = subprocess.run([check_files] + as_c, capture_output=True, text=True, errors="replace")
    print("%d programs behave as C would" % len(as_c))
    if checked.stdout:
        print(checked.stdout)
        for line in checked.stdout.splitlines():
            program = line.split(":")[0]
            print("---- %s\n%s" % (program, open(program).read().replace("\r", "")))
    if len(as_c) < 30:
        sys.exit("too few programs found: the extraction is broken")
    sys.exit(checked.returncode)


main()
