#!/usr/bin/env python3
"""Runs the shell examples of the README and checks that they print what it shows.

Every fenced block of the README marked `console` is a transcript: lines that start with "$ "
are commands, the lines after one are what it prints (standard output and standard error
together, as a terminal shows them), and a line of "..." stands for any number of lines. The
commands of one block run in one bash, in a fresh copy of the repository's examples/ beside
which the block starts (so that its first command is usually `cd examples`), with the built
program first on PATH as `trel-toll-tool`. Blocks marked `sh` are not run.

Usage: check_readme.py PROGRAM README EXAMPLES_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = "@@@ trel-toll-tool readme command @@@"


def console_blocks(readme):
    """The console blocks of the README: (line number, [(command, [expected lines])])."""
    blocks = []
    lines = readme.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```console":
            start = i + 1
            i += 1
            body = []
            while i < len(lines) and lines[i].strip() != "```":
                body.append(lines[i])
                i += 1
            steps = []
            for line in body:
                if line.startswith("$ "):
                    steps.append((line[2:], []))
                elif steps:
                    steps[-1][1].append(line)
                else:
                    raise SystemExit(f"README.md:{start}: a console block must start with a command")
            blocks.append((start, steps))
        i += 1
    return blocks


def matches(expected, actual):
    """Whether the lines `actual` are the lines `expected`, where "..." stands for any lines."""
    pattern = "".join(
        r"(?:.*\n)*?" if line == "..." else re.escape(line) + r"\n" for line in expected)
    return re.fullmatch(pattern, "".join(line + "\n" for line in actual)) is not None


def run_block(steps, program, examples):
    """What each command of a block printed, as lines."""
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(examples, os.path.join(work, "examples"))
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        os.symlink(program, os.path.join(bin_dir, "trel-toll-tool"))
        # Each command is preceded by a mark in the output; $? stays that of the command before.
        script = "status=0\n" + "".join(
            f"echo '{MARK}'; (exit $status)\n{command}\nstatus=$?\n" for command, _ in steps)
        environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                           LC_ALL="C.UTF-8",
                           # A year far ahead: an example whose output depends on the year
                           # must name it.
                           SOURCE_DATE_EPOCH="4102444800")
        done = subprocess.run(["bash", "-c", script], cwd=work, env=environment,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        text = done.stdout.decode("utf-8", errors="replace")
        outputs = text.split(MARK + "\n")[1:]
        return [output.split("\n")[:-1] if output.endswith("\n") else output.split("\n")
                for output in outputs]


def main():
    program, readme_path, examples = sys.argv[1:4]
    with open(readme_path, encoding="utf-8") as readme:
        blocks = console_blocks(readme.read())
    if not blocks:
        raise SystemExit("the README has no console block")
    failures = 0
    for start, steps in blocks:
        outputs = run_block(steps, os.path.abspath(program), os.path.abspath(examples))
        for index, (command, expected) in enumerate(steps):
            actual = outputs[index] if index < len(outputs) else ["(never ran)"]
            if actual == [""]:
                actual = []
            if not matches(expected, actual):
                failures += 1
                print(f"README.md:{start}: $ {command}\n--- shown:\n" + "\n".join(expected) +
                      "\n--- printed:\n" + "\n".join(actual) + "\n---", file=sys.stderr)
    commands = sum(len(steps) for _, steps in blocks)
    if failures:
        raise SystemExit(f"{failures} of the README's {commands} commands print otherwise")
    print(f"the README's {commands} commands in {len(blocks)} blocks print what it shows")


if __name__ == "__main__":
    main()
