#!/bin/sh
# Runs a Windows program under Wine on a terminal of its own (a detached
# tmux session), so that it has a console: the cases that need a real
# console run there. Prints the program's output and exits with its code.
# Skipped (exit 0 with a note) where tmux is missing. The tmux server is
# its own (a socket of its own), in the caller's directory, so that the
# program finds the same Wine prefix (cmake/wine-run.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v tmux >/dev/null 2>&1; then
  echo "no tmux: the console cases are not run"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/filsift-console.XXXXXX")
session=filsift-console-$$
socket=filsift-console-$$
cmd=""
for a in "$@"; do cmd="$cmd '$(printf %s "$a" | sed "s/'/'\\\\''/g")'"; done
tmux -L "$socket" new-session -d -s "$session" -x 100 -y 30 -c "$PWD" \
  "$here/wine-run.sh $cmd > '$work/out' 2>&1; echo \$? > '$work/rc'"
# At most two minutes.
i=0
while [ ! -f "$work/rc" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
tmux -L "$socket" kill-server 2>/dev/null
cat "$work/out" 2>/dev/null
rc=$(cat "$work/rc" 2>/dev/null || echo 124)
rm -rf "$work"
exit "$rc"
