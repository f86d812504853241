#!/bin/sh
# Runs a Windows program under Wine, in a Wine folder of its own that is removed
# afterwards, with no display.   run_under_wine.sh WINE WINESERVER PROGRAM [ARGUMENT...]
set -eu
wine=$1
wineserver=$2
shift 2
prefix=$(mktemp -d)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
# The new folder is set up before the program starts: a child process that the
# program starts while Wine is still setting it up may never run.
"$wine" wineboot --init
"$wineserver" -w
"$wine" "$@"
