#!/usr/bin/env bash
# The folders under src/ are layers, lowest first; a file may include from its own layer and
# from those below it, never from one above. Prints every include that runs up and fails if
# there is one.
#
#   tools/check_layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(state failure numbers os console conversion program)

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
  from_rank=$(rank "$from")
  if [ "$from_rank" -lt 0 ]; then
    echo "layers: $file lies in a folder that is no layer (${layers[*]})"
    found=1
    continue
  fi
  while IFS=: read -r line target; do
    to_rank=$(rank "$target")
    if [ "$to_rank" -lt 0 ] || [ "$to_rank" -gt "$from_rank" ]; then
      echo "layers: $file:$line includes from $target, which lies above $from"
      found=1
    fi
  done < <(grep -nE '^\s*#\s*include\s+"[a-z_]+/' "$file" |
             sed -E 's|^([0-9]+):\s*#\s*include\s+"([a-z_]+)/.*|\1:\2|')
done < <(find src -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$found" -ne 0 ]; then
  echo "layers: the order is ${layers[*]}, lowest first" >&2
  exit 1
fi
echo "layers: every include of src/ runs down (${layers[*]})"
