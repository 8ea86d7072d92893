#!/usr/bin/env bash
# Instructions per block of a batch pass, as callgrind counts them: the difference between a
# pass over 8 MiB and one over 4 MiB of the same workload, over the 4096 blocks between them,
# so that start-up, the menu and the report drop out. Counts are repeatable for the same
# binary and inputs, whatever else the machine does, so two builds compare exactly.
#
#   bench/per_block_instructions.sh BINARY [WORKLOAD...]    (default: sparse dense worst)
#
# PASS_OPTIONS holds options for the program, such as PASS_OPTIONS='--from=D --to=E'.
set -euo pipefail
binary=$(readlink -f "$1")
shift
generate="$(dirname "$(readlink -f "$0")")/../tools/sample_database.py"
command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/fdbutil-callgrind-XXXXXX")
trap 'rm -rf "$work"' EXIT

instructions() {  # WORKLOAD MIB: the instructions of one batch pass
  local folder="$work/$1-$2"
  mkdir -p "$folder"
  python3 "$generate" --kind "$1" --size $(($2 * 1048576)) "$folder/allfiles.dat"
  (cd "$folder" && printf 1 | valgrind --tool=callgrind --callgrind-out-file="$folder/out" \
    "$binary" ${PASS_OPTIONS:-} >/dev/null 2>"$folder/valgrind.log")
  awk '/^(summary|totals):/ {print $2; exit}' "$folder/out"
}

[ $# -gt 0 ] || set -- sparse dense worst
for workload in "$@"; do
  small=$(instructions "$workload" 4)
  large=$(instructions "$workload" 8)
  echo "$workload: $(((large - small) / 4096)) instructions per block"
done
