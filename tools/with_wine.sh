#!/usr/bin/env bash
# Runs a command with a Wine of its own for the Windows programs it starts: a new prefix in
# a temporary folder, and one wineserver that stays up for every program (a program that
# starts its own server takes a second, and with a pipe for its output three). Everything is
# gone afterwards.
#
#   tools/with_wine.sh FDBUTIL_EXE COMMAND...
#
# FDBUTIL_EXE runs once first, with --version and without any stream: the first start brings
# up the prefix's services, which would otherwise hold on to a pipe of the command.
set -euo pipefail
warm_up=$1
shift
command -v wine >/dev/null || { echo "with_wine: wine is missing (apt-get install wine64 wine)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/fdbutil-wine-XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The server keeps its socket in a folder of the system's temporary folder that is named by
# the prefix's device and inode; it goes too.
finish() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -d "$WINEPREFIX" ]; then
    local server
    server=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
    for socket in /tmp/wine-*/"$server" /tmp/.wine-"$(id -u)"/"$server"; do
      [ -d "$socket" ] || continue
      rm -rf "$socket"
      rmdir "$(dirname "$socket")" 2>/dev/null || true
    done
  fi
  rm -rf "$work"
}
trap finish EXIT
mkdir "$WINEPREFIX"
wineserver -p
wine wineboot -i </dev/null >/dev/null 2>&1
wine "$warm_up" --version </dev/null >/dev/null 2>&1 || true
"$@"
