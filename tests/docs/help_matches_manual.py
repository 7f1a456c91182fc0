#!/usr/bin/env python3
"""A program's --help and its manual page name the same options, each with the same argument.

usage: help_matches_manual.py PROGRAM MANUAL_PAGE

For pelmora-ctl the help of every command counts too. An option is defined in the help by a
line that starts with it ("  --unit N   ..."); the page must show it with the same argument,
and every option the page mentions must appear somewhere in the help.
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")
DEFINITION = re.compile(r"^\s+(--[a-z][a-z0-9-]*)(?: (\S(?:\S| (?! ))*?))?(?:  |$)")


def run_help(program, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", COLUMNS="200")
    done = subprocess.run([program, *args, "--help"], capture_output=True, text=True,
                          timeout=20, env=env)
    if done.returncode != 0:
        sys.exit(f"FAIL: {program} {' '.join(args)} --help ended with {done.returncode}")
    return done.stdout


def help_texts(program):
    texts = [run_help(program)]
    if os.path.basename(program) == "pelmora-ctl":
        commands = re.search(r"^Commands:\n((?:  \S.*\n)+)", texts[0], re.M)
        if not commands:
            sys.exit("FAIL: pelmora-ctl --help lists no commands")
        for line in commands.group(1).splitlines():
            texts.append(run_help(program, line.split()[0]))
    return texts


def rendered_page(page):
    """The page as a reader sees it, without its examples: those show other programs too."""
    with open(page, encoding="utf-8") as source:
        roff = re.sub(r"^\.EX\n.*?^\.EE\n", "", source.read(), flags=re.M | re.S)
    env = dict(os.environ, MANWIDTH="250", LC_ALL="C.UTF-8")
    roff = subprocess.run(["man", "-l", "-Tutf8", "-E", "UTF-8", "-"], input=roff.encode(),
                          capture_output=True, env=env, timeout=20, check=True).stdout
    plain = subprocess.run(["col", "-b"], input=roff, capture_output=True, check=True).stdout
    return re.sub(r"[‐‑−]", "-", plain.decode())


def main():
    program, page = sys.argv[1], sys.argv[2]
    helps = help_texts(program)
    manual = rendered_page(page)
    manual_words = " ".join(manual.split())
    problems = []
    with open(page, encoding="utf-8") as source:
        if not re.search(r'^\.TH \S+ 1 "?\d{4}-\d\d-\d\d"? ', source.read(), re.M):
            problems.append("the manual page's .TH line gives no date")
    defined = {}
    for text in helps:
        for line in text.splitlines():
            match = DEFINITION.match(line)
            if match:
                defined.setdefault(match.group(1), match.group(2))
    for option, argument in sorted(defined.items()):
        shown = option + (" " + argument if argument else "")
        if not re.search(re.escape(shown) + r"(?![\w-])", manual_words):
            problems.append(f"the help gives '{shown}', the manual page does not")
    in_help = set(OPTION.findall("\n".join(helps)))
    for option in sorted(set(OPTION.findall(manual)) - in_help):
        problems.append(f"the manual page names {option}, the help does not")
    for problem in problems:
        print(f"FAIL: {os.path.basename(program)}: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


main()
