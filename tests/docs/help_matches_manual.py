#!/usr/bin/env python3
"""A program's --help and its manual page name the same options, each with the same argument.

usage: help_matches_manual.py PROGRAM MANUAL_PAGE

For pelmora-ctl the help of every command counts too. An option is defined in the help by a
line that starts with it ("  --unit N   ..."); the page must show it with the same argument,
and every option the page mentions must appear somewhere in the help. The exit statuses of the
help ("  10  discharge, run: ...") are those of the page's EXIT STATUS, each for the same
commands.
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


HELP_STATUS = re.compile(r"^  (\d+) +(?:([a-z]+(?:, [a-z]+)*): )?", re.M)
PAGE_STATUS = re.compile(r"^\.B (\d+)\n(?:([a-z]+(?:, [a-z]+)*): )?", re.M)


def status_problems(help_text, page_source):
    """A program whose help lists exit statuses: each with the commands it is limited to."""
    statuses = help_text.split("\nExit status:\n", 1)
    if len(statuses) < 2:
        return []
    section = re.search(r"^\.SH EXIT STATUS\n(.*?)(?=^\.SH )", page_source, re.M | re.S)
    if not section:
        return ["the help gives exit statuses, the manual page has no EXIT STATUS"]
    commands = set(re.findall(r"^  (\S+)", help_text.split("\nCommands:\n", 1)[-1].split("\n\n")[0], re.M))

    def limited(found):
        return {n: who if who and set(who.split(", ")) <= commands else "" for n, who in found}

    in_help = limited(HELP_STATUS.findall(statuses[1]))
    in_page = limited(PAGE_STATUS.findall(section.group(1)))
    problems = []
    for n in sorted(set(in_help) | set(in_page), key=int):
        if n not in in_page:
            problems.append(f"the help gives exit status {n}, the manual page does not")
        elif n not in in_help:
            problems.append(f"the manual page gives exit status {n}, the help does not")
        elif in_help[n] != in_page[n]:
            problems.append(f"exit status {n} is for '{in_help[n]}' in the help, "
                            f"for '{in_page[n]}' in the manual page")
    return problems


def main():
    program, page = sys.argv[1], sys.argv[2]
    helps = help_texts(program)
    manual = rendered_page(page)
    manual_words = " ".join(manual.split())
    problems = []
    with open(page, encoding="utf-8") as source:
        page_source = source.read()
    if not re.search(r'^\.TH \S+ 1 "?\d{4}-\d\d-\d\d"? ', page_source, re.M):
        problems.append("the manual page's .TH line gives no date")
    problems += status_problems(helps[0], page_source)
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
