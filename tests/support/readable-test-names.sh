#!/usr/bin/env bash
# Every test of the build has a name a person can read and filter by, the same in every build:
# no value printed into it (a case's bytes, heap addresses among them) and no bare case number.
set -euo pipefail
names=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no tests listed in $1" >&2; exit 1; }
unreadable=$(grep -E '#|GetParam|/[0-9]+$' <<<"$names" || true)
if [ -n "$unreadable" ]; then
    echo "tests without a readable name (give the suite a name generator):" >&2
    echo "$unreadable" >&2
    exit 1
fi
