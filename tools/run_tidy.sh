#!/usr/bin/env bash
# clang-tidy over the sources named on standard input, one a line, JOBS at a time, each run
# with the arguments given; fails when any run fails. Each run's output is taken whole and
# printed at once, without the counts of what clang-tidy was not asked to show: it writes
# such a count in pieces, which runs side by side would cut into one another's lines.
#
#   tools/run_tidy.sh JOBS CLANG_TIDY [ARGUMENT]... < SOURCES
set -euo pipefail

if [ "$1" = --one ]; then
  shift
  status=0
  output=$("$@" 2>&1) || status=$?
  output=$(sed -E '/^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$/d' <<<"$output")
  [ -z "$output" ] || printf '%s\n' "$output"
  exit "$status"
fi

jobs=$1
shift
exec xargs -P "$jobs" -n 1 "$0" --one "$@"
