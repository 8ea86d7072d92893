#!/usr/bin/env bash
# The emulator of the cross-build: runs a Windows program of ours under Wine, quietly, in the
# prefix that WINEPREFIX names. Without one it refuses, since Wine would otherwise make and
# keep a prefix in the home folder; tools/with_wine.sh gives a command a prefix of its own.
#
#   WINEPREFIX=... tools/wine_in_prefix.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine_in_prefix: WINEPREFIX is not set; run the command under tools/with_wine.sh" >&2
  exit 1
fi
# Wine runs as a child of this shell, not in its place: in place of the process that ctest
# made, a start on a loaded machine now and then fails at once without a word.
status=0
WINEDEBUG=-all wine "$@" || status=$?
exit "$status"
