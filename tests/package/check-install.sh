#!/usr/bin/env bash
# A fresh install of the build into an empty directory, looked at as a system would see it.
# usage: check-install.sh BUILD_DIR VERSION "ICON_SIZES" PROGRAM...
set -euo pipefail
source "$(dirname "$0")/layout.sh"
read_arguments "$@"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
check_tree "$root"
finish
