#!/bin/sh
# The batch question on a real console: filsift.exe under Wine on a
# terminal of its own (a detached tmux session), answered with keys typed
# as a person types them. Each case checks the prompt line with its echo,
# that the answer came before the question's time ran out, and the exit
# code; one more runs the program on CON with a console.
#   console_keys-win32.sh WINE_RUN FILSIFT_EXE
# WINE_RUN is cmake/wine-run.sh; the caller's directory is the build tree,
# whose Wine prefix the runs share. Skipped (exit 0 with a note) without
# tmux.
set -u
wine_run=$1
exe=$2
if ! command -v tmux >/dev/null 2>&1; then
  echo "no tmux: the console key cases are not run"
  exit 0
fi
build=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/filsift-keys.XXXXXX")
socket=filsift-keys-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failed=0
prompt='ERROR:  return code from batch file was abnormal.  Abort program? (Y/N) '

# run NAME ARGS...: starts filsift.exe with ARGS in a fresh directory on
# the terminal; its standard output goes to out.txt there, its exit code
# to rc.txt. The shell on the terminal outlives a Ctrl-C (the terminal
# sends SIGINT to the whole foreground group); the program takes it as
# the console's Ctrl-C.
run() {
  dir=$work/$1
  shift
  mkdir -p "$dir"
  printf 'ALPHA.ZIP    described\r\nBETA.ZIP                         Description is unknown at this time.\r\n' \
    >"$dir/files.bbs"
  printf '@echo off\r\nexit /b 3\r\n' >"$dir/fail.bat"
  tmux -L "$socket" kill-server 2>/dev/null
  tmux -L "$socket" new-session -d -s keys -x 100 -y 30 -c "$build" \
    "trap true INT; cd '$dir' && '$wine_run' '$exe' $* >'$dir/out.txt' 2>&1; echo \$? >'$dir/rc.txt'"
}

# wait_for FILE TEXT SECONDS: true once FILE holds TEXT.
wait_for() {
  i=0
  while [ $i -lt $(($3 * 10)) ]; do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# ended SECONDS: the exit code once the run has ended, or nothing.
ended() {
  i=0
  while [ $i -lt $(($1 * 10)) ]; do
    if [ -s "$dir/rc.txt" ]; then
      cat "$dir/rc.txt"
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
}

fail() {
  echo "FAILED: $*"
  sed 's/^/    /' "$dir/out.txt" 2>/dev/null
  failed=1
}

# answer NAME KEY ECHO EXIT: the question answered with KEY (a tmux key
# name); the prompt line must end in ECHO, and the run with EXIT.
answer() {
  run "$1" files.bbs nodesc.txt =fail.bat
  if ! wait_for "$dir/out.txt" "Abort program?" 60; then
    fail "$1: no question"
    return
  fi
  tmux -L "$socket" send-keys -t keys "$2"
  rc=$(ended 30)
  if ! tr -d '\r' <"$dir/out.txt" | grep -qxF -- "$prompt$3"; then
    fail "$1: the prompt line is not \"$prompt$3\""
  elif grep -qF "Time for answer has expired" "$dir/out.txt"; then
    fail "$1: the key did not answer the question"
  elif [ "$rc" != "$4" ]; then
    fail "$1: exit code ${rc:-none}, not $4"
  else
    echo "ok: $1"
  fi
}

answer y y y 255
answer shift_y Y Y 255
answer n n n 0
answer escape Escape "" 0
answer f1 F1 "" 0
answer ctrl_c C-c "" 255

# CON is a device with a console too: 5, as without one.
run con con nodesc.txt
rc=$(ended 60)
if ! tr -d '\r' <"$dir/out.txt" | grep -qE '^Access denied for input file ".*\\CON"\.$'; then
  fail "con: no access-denied line"
elif [ "$rc" != 5 ]; then
  fail "con: exit code ${rc:-none}, not 5"
else
  echo "ok: con"
fi

exit "$failed"
