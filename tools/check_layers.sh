#!/usr/bin/env bash
# The folders under src/ are layers, lowest first; a file may include from its own layer and
# from those below it, never from one above. Only the implementations of the system layer,
# src/os/linux/ and src/os/windows/, include the system's own headers: every other file of
# src/, the headers of os/ included, uses the C++ standard library alone, so that the layers
# above the system layer build on every system unchanged. A layer's folder of one system
# (linux/ or windows/) is included only by the same system's folders, its own layer's or a
# layer's above: a shared file reaches its system's code through what a shared header
# declares, and the build picks the system's files. Prints every include that breaks a rule
# and fails if there is one.
#
#   tools/check_layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(state failure run numbers os console conversion program)

# The headers of the C++ standard library, and the compiler's own SSE2 intrinsics, which the
# block search uses on every x86-64 system.
standard_headers=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv
  cfloat charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
  list locale map memory memory_resource mutex new numbers numeric optional ostream queue
  random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error
  thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
  variant vector version emmintrin.h "
standard_headers=" $(tr -s ' \n' '  ' <<<"$standard_headers") "

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

found=0
while IFS= read -r file; do
  from=$(cut -d/ -f2 <<<"$file")
  from_system=$(sed -nE 's|^src/[a-z_]+/(linux\|windows)/.*|\1|p' <<<"$file")
  from_rank=$(rank "$from")
  if [ "$from_rank" -lt 0 ]; then
    echo "layers: $file lies in a folder that is no layer (${layers[*]})"
    found=1
    continue
  fi
  while IFS=: read -r line target system; do
    to_rank=$(rank "$target")
    if [ "$to_rank" -lt 0 ] || [ "$to_rank" -gt "$from_rank" ]; then
      echo "layers: $file:$line includes from $target, which lies above $from"
      found=1
    elif [ -n "$system" ] && [ -z "$from_system" ]; then
      echo "layers: $file:$line, a shared file, includes the $system implementation of $target"
      found=1
    elif [ -n "$system" ] && [ -n "$from_system" ] && [ "$system" != "$from_system" ]; then
      echo "layers: $file:$line, a $from_system implementation, includes a $system one"
      found=1
    fi
  done < <(grep -nE '^\s*#\s*include\s+"[a-z_]+/' "$file" |
             sed -E 's|^([0-9]+):\s*#\s*include\s+"([a-z_]+)/((linux\|windows)/)?.*|\1:\2:\4|')
  case "$file" in
    src/os/linux/* | src/os/windows/*) continue ;;
  esac
  while IFS=: read -r line header; do
    if [[ "$standard_headers" != *" $header "* ]]; then
      echo "layers: $file:$line includes the system header <$header>; only os/linux/ and os/windows/ may"
      found=1
    fi
  done < <(grep -nE '^\s*#\s*include\s+<' "$file" | sed -E 's|^([0-9]+):\s*#\s*include\s+<([^>]+)>.*|\1:\2|')
done < <(find src -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$found" -ne 0 ]; then
  echo "layers: the order is ${layers[*]}, lowest first; system headers only in os/linux/ and os/windows/" >&2
  exit 1
fi
echo "layers: every include of src/ runs down (${layers[*]}), and only os/linux/ and os/windows/ include system headers"
