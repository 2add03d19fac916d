#!/usr/bin/env python3
"""Runs the examples of the README and checks, or rewrites, their output.

Every ```console block of the README is an example: lines that begin with
"$ " are commands, the lines after each its output (standard output and
standard error together). The blocks run in order, in one folder that
stands for the reader's home folder /home/me, holding a copy of samples/,
scripts/ and build/tarnwick (the program of --build); no display, no terminal, no
settings of the user's, the C.UTF-8 locale.

  scripts/readme-examples.py --build build            checks every block
  scripts/readme-examples.py --build build --update   writes each block's output into the README

What changes from run to run (the seconds a run took) is compared as a
number, not as its digits; everything else, byte for byte.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOME = "/home/me"
FENCE = re.compile(r"^```console\n(.*?)^```\n", re.M | re.S)
# Seconds of a run, in the summary and in the report.
TIMINGS = [re.compile(r"(in )\d+(?:\.\d+)?( s\.)"), re.compile(r'("seconds": )\d+(?:\.\d+)?')]


def steady(text):
    for timing in TIMINGS:
        text = timing.sub(lambda match: match.group(1) + "N" + (match.group(2) if match.lastindex > 1 else ""), text)
    return text


def examples(block):
    """[(command, expected output)] of one block."""
    found = []
    for line in block.splitlines(keepends=True):
        if line.startswith("$ "):
            found.append([line[2:].rstrip("\n"), ""])
        elif found:
            found[-1][1] += line
        else:
            raise SystemExit("readme-examples: a console block starts with output, not a command:\n" + block)
    return found


def run(command, home, program):
    environment = {
        "HOME": home,
        "PATH": os.path.dirname(program) + ":/usr/bin:/bin",
        "LANG": "C.UTF-8",
        "TARNWICK_HOST_SETTINGS": "",
        "COLUMNS": "80",
    }
    done = subprocess.run(["bash", "-c", command], cwd=home, env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    return done.stdout.decode("utf-8", "surrogateescape").replace(home, HOME)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder that holds tarnwick")
    parser.add_argument("--readme", default=os.path.join(ROOT, "README.md"))
    parser.add_argument("--update", action="store_true", help="write the outputs into the README")
    arguments = parser.parse_args()
    program = os.path.abspath(os.path.join(arguments.build, "tarnwick"))
    with open(arguments.readme, encoding="utf-8") as file:
        readme = file.read()

    home = tempfile.mkdtemp(prefix="tarnwick-readme-")
    try:
        shutil.copytree(os.path.join(ROOT, "samples"), os.path.join(home, "samples"))
        os.symlink(os.path.join(ROOT, "scripts"), os.path.join(home, "scripts"))
        os.mkdir(os.path.join(home, "build"))
        os.symlink(program, os.path.join(home, "build", "tarnwick"))
        failures = 0
        blocks = 0

        def replaced(match):
            nonlocal failures, blocks
            blocks += 1
            written = ""
            for command, expected in examples(match.group(1)):
                said = run(command, home, program)
                # An output that differs only in its seconds stays as it is.
                written += "$ " + command + "\n" + (expected if steady(said) == steady(expected) else said)
                if steady(said) != steady(expected):
                    failures += 1
                    print("readme-examples: the output of `%s` is not the README's:\n--- README\n%s--- ran\n%s"
                          % (command, expected, said), file=sys.stderr)
            return "```console\n" + written + "```\n"

        updated = FENCE.sub(replaced, readme)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if arguments.update:
        with open(arguments.readme, "w", encoding="utf-8") as file:
            file.write(updated)
        print("readme-examples: %d blocks written" % blocks)
        return 0
    if blocks == 0:
        print("readme-examples: no console block in " + arguments.readme, file=sys.stderr)
        return 1
    if failures:
        print("readme-examples: %d outputs differ; run scripts/readme-examples.py --build BUILD --update" % failures,
              file=sys.stderr)
        return 1
    print("readme-examples: %d blocks as the README shows them" % blocks)
    return 0


if __name__ == "__main__":
    sys.exit(main())
