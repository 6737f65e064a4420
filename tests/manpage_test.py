#!/usr/bin/env python3
"""The manual page renders without a warning from man, and names every option that the
program's --help names, so that the two cannot drift apart.

Usage: manpage_test.py PAGE PROGRAM
"""
import os
import re
import subprocess
import sys


def main():
    page, program = sys.argv[1], sys.argv[2]
    env = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    shown = subprocess.run(["man", "--warnings", "-l", page], env=env, capture_output=True,
                           text=True)
    failures = []
    if shown.returncode != 0 or shown.stderr.strip():
        failures.append("man -l: status %d, %s" % (shown.returncode, shown.stderr.strip()))
    text = re.sub(r".\x08", "", shown.stdout)
    helped = subprocess.run([program, "--help"], capture_output=True, text=True)
    if helped.returncode != 0:
        failures.append("%s --help: status %d" % (program, helped.returncode))
    options = sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", helped.stdout)))
    if not options:
        failures.append("--help names no option")
    for option in options:
        if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text):
            failures.append("the manual page does not name " + option)
    for section in ("NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES"):
        if not re.search(r"^" + section + r"$", text, re.M):
            failures.append("the manual page has no section " + section)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
