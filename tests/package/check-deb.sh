#!/usr/bin/env bash
# The Debian package of the build: its control fields, its dependencies against what its
# programs link, its files with their owners and modes, its contents as installed, and lintian.
# usage: check-deb.sh BUILD_DIR VERSION "ICON_SIZES" PROGRAM...
set -euo pipefail
source "$(dirname "$0")/layout.sh"
read_arguments "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# At umask 002, where a mode the build left to the umask would show as group-writable.
(umask 002 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb=$work/out/pelmora_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: cpack made no $(basename "$deb")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pelmora ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = electronics ] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description | sed 1d)" ] || fail "the description has no long text"
for p in "${programs[@]}"; do
    # Not piped: grep -q leaving at the first match would make dpkg-deb die of SIGPIPE,
    # which pipefail counts as the check failing.
    grep -q -- "$p" <<<"$(field Description)" || fail "the description does not name $p"
done

# Every package named in Depends, alternatives included, without versions.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d')
depends_on() { grep -qx "$1" <<<"$depends"; }
# What no linker sees: Qt finds its display plugins at run time, the window needs CJK glyphs.
depends_on qt6-qpa-plugins || fail "Depends lacks qt6-qpa-plugins, so the window has no display plugin"
depends_on fonts-wqy-zenhei || depends_on fonts-noto-cjk || fail "Depends lacks a CJK font"
depends_on libqt6sql6-sqlite || fail "Depends lacks libqt6sql6-sqlite, so every discharge and run fails to open its archive"

# The package that holds a library, as dpkg records it: /usr merged or not.
package_of() {
    local path=$1 other
    [ -n "$path" ] || return 0
    case $path in /usr/*) other=${path#/usr} ;; *) other=/usr$path ;; esac
    dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$other" 2>/dev/null || true
}

dpkg-deb -x "$deb" "$work/root"
for p in "${programs[@]}"; do
    binary=$work/root/usr/bin/$p
    [ -f "$binary" ] || continue
    resolved=$(ldd "$binary")
    for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        # The dynamic loader stands in ldd's list by its path alone, without "=>".
        path=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 } $1 ~ "/" so "$" { print $1 }' <<<"$resolved")
        owner=$(package_of "$path" | sed -n '1s/:.*//p')
        if [ -z "$owner" ]; then
            fail "$p needs $soname, which no package holds"
        elif ! depends_on "$owner"; then
            fail "$p needs $soname from $owner, which Depends does not name"
        fi
    done
done

# Owned by root, programs executable, everything else plain readable files.
while read -r mode owner _ _ _ path; do
    [ "$owner" = root/root ] || fail "$path is owned by $owner"
    case $mode in
        d*) [ "$mode" = drwxr-xr-x ] || fail "$path has mode $mode" ;;
        *) case $path in
               ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "$path has mode $mode" ;;
               *) [ "$mode" = -rw-r--r-- ] || fail "$path has mode $mode" ;;
           esac ;;
    esac
done < <(dpkg-deb -c "$deb")

copyright=$work/root/usr/share/doc/pelmora/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file names no GPL-3+ licence"

check_tree "$work/root"

lint=$(lintian --fail-on error,warning "$deb" 2>&1) ||
    fail "lintian: $(grep -v '^running with root privileges' <<<"$lint")"
finish
