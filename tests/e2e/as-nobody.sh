#!/bin/sh
# Runs a test program as the unprivileged user nobody, where device modes, the exclusive
# lock and directory permissions apply as they do to an operator. Skipped (77) unless root.
[ "$(id -u)" = 0 ] || { echo "skipped: needs root to run the test as the user nobody"; exit 77; }
cd /tmp || exit 1
setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$1" || {
    echo "skipped: the user nobody cannot run $1: the build lies below a directory only its" \
        "owner may enter (build outside /root)"
    exit 77
}
exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
