#!/bin/sh
# Passes when a tool the tests start is there; otherwise says which Debian package brings it.
# usage: check-tool.sh TOOL PACKAGE   (TOOL: a path, or python3:MODULE)
case $1 in
    python3:*)
        /usr/bin/python3 -c "import ${1#python3:}" 2>/dev/null && exit 0
        what="the Python module ${1#python3:}" ;;
    *)
        [ -x "$1" ] && exit 0
        what=$1 ;;
esac
echo "$what is missing: install the Debian package $2 (scripts/setup installs it)" >&2
exit 1
