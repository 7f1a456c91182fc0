#!/usr/bin/env bash
# pelmora-ctl's completion, as bash and zsh run it: commands, options, operand words, files.
# usage: completion_test.sh PELMORA_CTL BASH_SCRIPT ZSH_SCRIPT
set -uo pipefail
ctl=$1
bash_script=$2
zsh_script=$3

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/run.csv" "$work/rest.json"
cd "$work" || exit 1

# What bash offers for the line, the word under the cursor last: sorted, one line.
bash_offers() {
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _pelmora_ctl pelmora-ctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$bash_script" pelmora-ctl "$@" |
        LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# The same for zsh, with the completion system's own functions standing in as printers.
zsh_offers() {
    zsh -f -c '
        compadd() {
            [[ $1 == -- ]] && shift
            local w
            for w in "$@"; do [[ $w == "${words[CURRENT]}"* ]] && print -r -- $w; done
        }
        _files() { print -rl -- *(N); }
        script=$1
        shift
        words=("$@")
        CURRENT=${#words}
        source "$script"' _ "$zsh_script" pelmora-ctl "$@" |
        LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# line (words after pelmora-ctl, the last the one being completed) | what must be offered
cases=(
    "wa|watch"
    "d|discharge"
    "set |current mode power resistance voltage"
    "set mode c|cc cr cv cw"
    "--port 3 se|serve set"
    "watch --in|--interval"
    "watch --interval 2 --co|--count"
    "--in|"
    "cal |load save"
    "cal save |rest.json run.csv"
    "discharge --csv |rest.json run.csv"
    "read --cs|--csv"
    "read --csv |"
)
for c in "${cases[@]}"; do
    line=${c%%|*}
    want=${c#*|}
    read -r -a words <<<"$line"
    [[ $line == *" " ]] && words+=("")
    got=$(bash_offers "${words[@]}")
    [ "$got" = "$want" ] || fail "bash: pelmora-ctl $line<TAB> offers '$got', not '$want'"
    got=$(zsh_offers "${words[@]}")
    [ "$got" = "$want" ] || fail "zsh: pelmora-ctl $line<TAB> offers '$got', not '$want'"
done

# Each command's options, as its help lists them, are what completion offers after it, beside
# --help and --version.
commands=$(bash_offers "")
for command in $commands; do
    help_options=$({ "$ctl" "$command" --help | sed -n -E 's/^[[:space:]]+(--[a-z][a-z0-9-]*).*/\1/p'
        echo --help; echo --version; } | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')
    offered=$(bash_offers "$command" "--")
    [ "$offered" = "$help_options" ] ||
        fail "$command: completion offers '$offered', its help lists '$help_options'"
done
[ -n "$commands" ] || fail "no commands offered"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
