# What an installed tree must hold, and the checks both the install and the package make on it.
# Sourced by check-install.sh and check-deb.sh: read_arguments, then check_tree on a root that
# holds usr/, then finish.

# BUILD_DIR VERSION "ICON_SIZES" PROGRAM...
read_arguments() {
    build=$1
    version=$2
    read -r -a icon_sizes <<<"$3"
    shift 3
    programs=("$@")
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

icon_path() { echo "share/icons/hicolor/$1x$1/apps/pelmora-console.png"; }

# Paths below usr/ of every file and link, sorted.
expected_files() {
    local p size
    {
        for p in "${programs[@]}"; do
            echo "bin/$p"
            echo "share/man/man1/$p.1.gz"
        done
        for size in "${icon_sizes[@]}"; do
            icon_path "$size"
        done
        printf '%s\n' \
            share/applications/pelmora-console.desktop \
            share/metainfo/example.pelmora.console.metainfo.xml \
            share/doc/pelmora/README.md \
            share/doc/pelmora/changelog.gz \
            share/doc/pelmora/copyright \
            share/icons/hicolor/scalable/apps/pelmora-console.svg \
            share/bash-completion/completions/pelmora-ctl \
            share/zsh/vendor-completions/_pelmora-ctl
        # The README's pictures, whichever it shows, and the example programs.
        for p in "$source_dir"/docs/*.png; do
            echo "share/doc/pelmora/docs/${p##*/}"
        done
        for p in "$source_dir"/examples/*.toml; do
            echo "share/doc/pelmora/examples/${p##*/}"
        done
        echo share/doc/pelmora/tools/loadsim/README.md
    } | LC_ALL=C sort
}

# The listing (paths below usr/, one a line) holds the expected files and nothing else.
check_listing() {
    local listing=$1
    local missing unexpected
    missing=$(LC_ALL=C comm -23 <(expected_files) <(LC_ALL=C sort "$listing"))
    unexpected=$(LC_ALL=C comm -13 <(expected_files) <(LC_ALL=C sort "$listing"))
    [ -z "$missing" ] || fail "missing:" $missing
    [ -z "$unexpected" ] || fail "not expected:" $unexpected
}

# Every icon is as large as the folder of its size says, and 48 px, the size every icon theme
# must have, is there.
check_icons() {
    local usr=$1 size dims
    [[ " ${icon_sizes[*]} " == *" 48 "* ]] || fail "no 48x48 icon among the sizes ${icon_sizes[*]}"
    for size in "${icon_sizes[@]}"; do
        [ -f "$usr/$(icon_path "$size")" ] || continue
        dims=$(file -b "$usr/$(icon_path "$size")")
        [[ $dims == "PNG image data, $size x $size,"* ]] || fail "the ${size}x$size icon is $dims"
    done
}

# A program run with a home of its own, no display, and ten seconds to answer: one that would
# start its real work instead fails here rather than holding the test.
run_program() {
    local sandbox=$1
    shift
    timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$sandbox" \
        XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data" \
        XDG_RUNTIME_DIR="$sandbox/runtime" "$@"
}

check_programs() {
    local usr=$1 p out status sandbox
    sandbox=$(mktemp -d)
    mkdir -m 700 "$sandbox/runtime"
    for p in "${programs[@]}"; do
        out=$(run_program "$sandbox" "$usr/bin/$p" --version 2>&1) || fail "$p --version failed: $out"
        [ "$out" = "$p $version" ] || fail "$p --version says '$out', not '$p $version'"
        out=$(run_program "$sandbox" "$usr/bin/$p" --help 2>&1) || fail "$p --help failed: $out"
        [[ $out == *--version* ]] || fail "$p --help does not mention --version"
        # The console hands what it does not know to the toolkit first, which needs a display.
        status=0
        out=$(run_program "$sandbox" QT_QPA_PLATFORM=offscreen "$usr/bin/$p" --no-such-option \
            2>&1 >/dev/null) || status=$?
        [ "$status" = 2 ] || fail "$p --no-such-option ends with $status, not 2"
        [[ $out == *--no-such-option* ]] || fail "$p --no-such-option does not name it: $out"
    done
    rm -rf "$sandbox"
}

check_manual_pages() {
    local usr=$1 p page warnings
    for p in "${programs[@]}"; do
        page=$usr/share/man/man1/$p.1.gz
        [ -f "$page" ] || continue
        if ! warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
            2>&1 >/dev/null); then
            fail "man cannot format $p.1: $warnings"
        elif [ -n "$warnings" ]; then
            fail "$p.1: $warnings"
        fi
        lexgrog "$page" >/dev/null || fail "$p.1 has no NAME line that whatis can read"
    done
}

check_desktop_entry() {
    local usr=$1
    local entry=$usr/share/applications/pelmora-console.desktop
    local program icon
    [ -f "$entry" ] || return 0
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the desktop entry"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$usr/bin/$program" ] || fail "the desktop entry starts '$program', which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] ||
        fail "the desktop entry's icon '$icon' is not in the icon theme"
}

check_metainfo() {
    local usr=$1
    local info=$usr/share/metainfo/example.pelmora.console.metainfo.xml
    local launchable p
    [ -f "$info" ] || return 0
    # .example is reserved for names like this one; the validator just does not know it.
    appstreamcli validate --no-net --strict --override=cid-maybe-not-rdns=pedantic "$info" >/dev/null ||
        fail "appstreamcli refuses the metainfo: $(appstreamcli validate --no-net "$info" 2>&1)"
    grep -q "<release version=\"$version\"" "$info" ||
        fail "the metainfo has no release $version"
    grep -q '<project_license>GPL-3.0-or-later</project_license>' "$info" ||
        fail "the metainfo does not give the project's licence as GPL-3.0-or-later"
    grep -q '<metadata_license>CC0-1.0</metadata_license>' "$info" ||
        fail "the metainfo does not give its own licence as CC0-1.0"
    for p in "${programs[@]}"; do
        grep -q "<binary>$p</binary>" "$info" || fail "the metainfo does not provide $p"
    done
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$info")
    [ -f "$usr/share/applications/$launchable" ] ||
        fail "the metainfo launches '$launchable', which is not installed"
}

# Everything of an installed tree below root/usr; nothing may lie outside usr/.
# Every link of the installed READMEs leads to a file: relative ones inside the tree, absolute
# ones on the system (the licence text), anchors and web addresses aside.
check_readme_links() {
    local usr=$1 readme target dir
    for readme in "$usr"/share/doc/pelmora/README.md "$usr"/share/doc/pelmora/tools/loadsim/README.md; do
        dir=$(dirname "$readme")
        while read -r target; do
            case $target in
                '#'* | http://* | https://*) ;;
                /*) [ -e "$target" ] || fail "${readme#"$usr"/} links to $target, which is not there" ;;
                *) [ -e "$dir/${target%%#*}" ] || fail "${readme#"$usr"/} links to $target, which is not installed" ;;
            esac
        done < <(grep -oE '\]\([^)]+\)' "$readme" | sed 's/^](//; s/)$//')
    done
}

check_tree() {
    local root=$1
    local listing
    listing=$(mktemp)
    (cd "$root" && find . -mindepth 1 -not -type d -printf '%P\n') | sed 's:^usr/::' >"$listing"
    check_listing "$listing"
    check_icons "$root/usr"
    check_programs "$root/usr"
    check_manual_pages "$root/usr"
    check_desktop_entry "$root/usr"
    check_metainfo "$root/usr"
    check_readme_links "$root/usr"
    rm -f "$listing"
}

finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
