#!/bin/sh
# Runs a Windows program under Wine for the cross build's tests: no
# debugging chatter, no display, and a Wine prefix of its own (WINEPREFIX,
# else wine-prefix in the current build tree, else in the temporary
# directory), set up once before the first program runs.
set -e
if [ -z "${WINEPREFIX:-}" ]; then
  if [ -n "${FILSIFT_WINE_PREFIX:-}" ]; then
    WINEPREFIX=$FILSIFT_WINE_PREFIX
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
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait >/dev/null 2>&1 || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
