#!/usr/bin/env bash
# make lint: clang-tidy with the checks of .clang-tidy over every C++ source of the tree, one
# source a process, in parallel; any finding fails. The compile database comes from
# build-lint, a tree that is only configured, never built: with clang, whose flags are the
# ones clang-tidy understands, and with every part on (tests, benchmarks, fuzz targets, the
# number format verifier), so that it names every source.
#
#   tools/lint.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
tidy=${CLANG_TIDY:-clang-tidy}

missing() { echo "lint: $1 is missing (apt-get install $2)" >&2; exit 1; }
command -v "$tidy" >/dev/null || missing "$tidy" clang-tidy
command -v clang++ >/dev/null || missing clang++ clang

cmake -S . -B build-lint -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DFDBUTIL_BENCH=ON -DFDBUTIL_FUZZ=ON -DFDBUTIL_VERIFY=ON >/dev/null

# The Windows sources need the Windows headers, which only the cross-build has.
sources=$(find src tests bench fuzz tools -name '*.cpp' -not -path '*/windows/*' | sort)
tools/run_tidy.sh "$jobs" "$tidy" -p build-lint --quiet --warnings-as-errors='*' <<<"$sources"
echo "lint: $(wc -l <<<"$sources") sources, no finding"
