#!/bin/sh
# Runs a Windows program under Wine for the cross build's tests, with no
# debugging chatter, no display, and a Wine prefix of its own: WINEPREFIX if
# set, else FILSIFT_WINE_PREFIX, else wine-prefix in the build tree the test
# runs in (a directory holding CMakeCache.txt), else filsift-wine-<uid> in
# the temporary directory. The prefix is set up once, before the first
# program runs.
#   wine-run.sh PROGRAM [ARG...]   runs PROGRAM under Wine
#   wine-run.sh --start-server     keeps one Wine server running for the
#                                  prefix until --stop-server; a server
#                                  that ends by itself between two tests
#                                  (after 3 idle seconds) can drop the next
#                                  test's connection as it goes
#   wine-run.sh --stop-server      ends that server
set -e
if [ -z "${WINEPREFIX:-}" ]; then
  if [ -n "${FILSIFT_WINE_PREFIX:-}" ]; then
    WINEPREFIX=$FILSIFT_WINE_PREFIX
  elif [ -f CMakeCache.txt ]; then
    WINEPREFIX=$PWD/wine-prefix
  else
    WINEPREFIX=${TMPDIR:-/tmp}/filsift-wine-$(id -u)
  fi
fi
export WINEPREFIX
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One set-up at a time: parallel tests share the prefix.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init </dev/null >/dev/null 2>&1 || true
      wineserver --wait </dev/null >/dev/null 2>&1 || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
case "${1:-}" in
  --start-server)
    # Returns once the server is up; one already running is kept.
    wineserver --persistent </dev/null >/dev/null 2>&1 || true
    # Wine's own service processes start with the first program and live
    # as long as the server: started here, away from the tests' output,
    # which they would otherwise hold open (and a test would never end).
    wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
    exit 0
    ;;
  --stop-server)
    wineserver --kill >/dev/null 2>&1 || true
    exit 0
    ;;
esac
exec wine "$@"
