#!/usr/bin/env bash
# make lint-windows: clang-tidy with the checks of .clang-tidy over the Windows sources, which
# only the cross-build's headers compile: those of MinGW-w64 and its C++ library, for the
# target x86_64-w64-mingw32. Any finding fails. The compile database comes from
# build-lint-windows, configured with the cross toolchain, the tests and the benchmarks, never
# built.
#
#   tools/lint_windows.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
tidy=${CLANG_TIDY:-clang-tidy}
compiler=x86_64-w64-mingw32-g++-posix

missing() { echo "lint-windows: $1 is missing (apt-get install $2)" >&2; exit 1; }
command -v "$tidy" >/dev/null || missing "$tidy" clang-tidy
command -v "$compiler" >/dev/null || missing "$compiler" g++-mingw-w64-x86-64-posix

cmake -S . -B build-lint-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DFDBUTIL_BENCH=ON >/dev/null
headers=$(dirname "$($compiler -print-libgcc-file-name)")/include/c++
sources=$(find src tests bench -path '*/windows/*' -name '*.cpp' | sort)
# The GCC flags of the database that clang does not know are left to it to ignore.
tools/run_tidy.sh "$jobs" "$tidy" -p build-lint-windows --quiet --warnings-as-errors='*' \
  --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ \
  --extra-arg=-isystem"$headers" --extra-arg=-isystem"$headers"/x86_64-w64-mingw32 \
  --extra-arg=-isystem/usr/x86_64-w64-mingw32/include \
  --extra-arg=-Wno-unknown-warning-option <<<"$sources"
echo "lint-windows: $(wc -l <<<"$sources") sources, no finding"
