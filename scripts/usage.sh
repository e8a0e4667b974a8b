#!/usr/bin/env bash
# Sourced by every script here before it reads its options: the answer to --help and
# to an argument the script does not take, the same in all of them. Run on its own
# it answers --help only.

# script_help: prints the header comment of the script that runs (its lines after the
# "#!" line, up to the first that is not a comment), without the comment marks; exit 0.
script_help() {
  awk 'NR == 1 && /^#!/ { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$0"
  exit 0
}

# script_refuse ARGUMENT: one line naming the argument the script does not take; exit 2.
script_refuse() {
  echo "$(basename "$0"): unknown option '$1' (see --help)" >&2
  exit 2
}

# script_flag OPTION ARGUMENTS...: for a script whose one option is OPTION, given alone:
# answers --help, refuses anything else, and sets script_flagged to 1 when OPTION is
# there, else to 0.
script_flag() {
  local option=$1
  shift
  case "${1:-}" in -h | --help) script_help ;; esac
  script_flagged=0
  if [ "${1:-}" = "$option" ]; then script_flagged=1; shift; fi
  [ $# -eq 0 ] || script_refuse "$1"
}

# script_no_options ARGUMENTS...: for a script that takes none but --help.
script_no_options() {
  case "${1:-}" in -h | --help) script_help ;; esac
  [ $# -eq 0 ] || script_refuse "$1"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then script_no_options "$@"; fi
