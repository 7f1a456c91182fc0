#!/usr/bin/env bash
# Two builds of the package from the same commit, in directories of different names, with
# source files of different times and under different umasks, must give the same bytes.
# usage: check-reproducible.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_copy() {
    local dir=$1 stamp=$2 mask=$3
    (
        umask "$mask"
        git clone -q --no-hardlinks "$source_dir" "$dir"
        find "$dir" -path "$dir/.git" -prune -o -exec touch -h -d "$stamp" {} +
        cd "$dir" && env -u SOURCE_DATE_EPOCH scripts/package >"$dir.log" 2>&1
    ) || { echo "FAIL: the package build in $dir failed:" >&2; tail -20 "$dir.log" >&2; exit 1; }
}

build_copy "$work/first" "2026-01-02 03:04:05" 022
build_copy "$work/second-build-elsewhere" "2026-06-07 08:09:10" 002

first=$(echo "$work"/first/build-package/*.deb)
second=$(echo "$work"/second-build-elsewhere/build-package/*.deb)
if ! cmp "$first" "$second"; then
    diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") | head -20 >&2 || true
    echo "FAIL: two builds of one commit give different packages" >&2
    exit 1
fi
lint=$(lintian --fail-on error,warning "$second" 2>&1) ||
    { echo "FAIL: lintian on the package built at umask 002: $lint" >&2; exit 1; }
