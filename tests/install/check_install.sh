#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: the program, its
# manual page, the report's schema under share/trel-toll-tool/, and the bash completion under
# share/bash-completion/completions/, which is then run in bash on typical command lines and
# checked against the options the program's own help lists.
#
# Usage: tests/install/check_install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  exit 1
fi
program="$prefix/bin/trel-toll-tool"
[[ -x $program ]] || fail "no program in bin/"
[[ -f $prefix/share/man/man1/trel-toll-tool.1 ]] || fail "no manual page in share/man/man1/"
cmp -s "$prefix/share/trel-toll-tool/report.schema.json" "$source_dir/doc/report.schema.json" ||
  fail "share/trel-toll-tool/report.schema.json is not doc/report.schema.json"
completion="$prefix/share/bash-completion/completions/trel-toll-tool"
[[ -f $completion ]] || { fail "no completion in share/bash-completion/completions/"; exit 1; }

# shellcheck source=/dev/null
source "$completion"
[[ $(complete -p trel-toll-tool) == *"-F _trel_toll_tool"* ]] || fail "the completion is not bound"

# What the completion offers for the command line of the words given, the last being the one
# typed so far, one a line in its order.
completed() {
  COMP_WORDS=(trel-toll-tool "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _trel_toll_tool
  if ((${#COMPREPLY[@]} > 0)); then
    printf '%s\n' "${COMPREPLY[@]}" | sort
  fi
}

# Checks that completing the words after "--" offers exactly the words before it.
expect() {
  local wanted=() words=()
  while [[ $1 != -- ]]; do
    wanted+=("$1")
    shift
  done
  shift
  words=("$@")
  local got want
  got=$(completed "${words[@]}")
  want=$( ((${#wanted[@]} > 0)) && printf '%s\n' "${wanted[@]}" | sort)
  [[ $got == "$want" ]] || fail "completing [${words[*]}]: got [${got//$'\n'/ }], wanted [${want//$'\n'/ }]"
}

mkdir -p "$work/here/prices" "$work/here/out"
touch "$work/here/tolls.json" "$work/here/toll notes.txt"
cd "$work/here" || exit 1

expect build-matrix check-prices check-stations get-prices help -- ""
expect build-matrix -- bui
expect check-prices check-stations -- check-
expect --help --html -- --h
expect --year -- build-matrix tolls.json --y
expect -- check-prices --y
expect --jobs -- get-prices --j
expect build-matrix -- --prices prices bu
expect build-matrix -- -o out.json bu
expect prices -- --prices pr
expect out -- --prices o
expect - out prices "toll notes.txt" tolls.json -- --report ""
expect tolls.json "toll notes.txt" -- build-matrix to
expect -- build-matrix tolls.json ""
expect -- get-prices ""
expect tolls.json -- check-stations --quiet --fail-on missing tolls
expect missing,obsolete -- check-stations --fail-on missing,ob
expect errors -- --fail-on e
expect -- --year ""
expect -- -- build-matrix --q
expect tolls.json "toll notes.txt" -- build-matrix -- to

# Every option that the program's help lists is offered, and nothing else.
listed=$("$program" --help | grep -oE '^  (-[a-z],)?--[a-z-]+' | sed -E 's/^  //; s/,/\n/' | sort)
offered=$(completed - | sort)
[[ $offered == "$listed" ]] ||
  fail "the completion offers [${offered//$'\n'/ }], the help lists [${listed//$'\n'/ }]"
# The manual page describes every command and option that the help lists.
manual="$prefix/share/man/man1/trel-toll-tool.1"
for word in $listed check-prices get-prices build-matrix check-stations; do
  # troff writes a dash as \- where it must not become a hyphen.
  grep -qF -e "$word" -e "${word//-/\\-}" "$manual" || fail "the manual page does not name $word"
done
# Each command is offered the options it takes, and no other: one it does not take is a usage
# error naming it, found before anything is loaded.
for command in check-prices get-prices build-matrix check-stations; do
  for option in $(completed - | grep -vE '^(-h|--help|--version)$'); do
    says=$("$program" "$command" x "$option" value 2>&1)
    offered_here=$(completed "$command" - | grep -cxe "$option")
    if [[ $says == *"does not apply"* ]] && ((offered_here > 0)); then
      fail "$option is offered for $command, which does not take it"
    elif [[ $says != *"does not apply"* ]] && ((offered_here == 0)); then
      fail "$option is not offered for $command, which takes it"
    fi
  done
done

if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed and completed as expected"
