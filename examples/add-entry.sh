#!/bin/sh
# Appends what standard input holds to a BBS file list, the way another
# program must add to a list that filsift may be sifting: under the list's
# lock (the flock(2) lock that filsift holds for its whole run), and with
# the list opened by its name only once the lock is had, so that the text
# lands in the list that stands then, never in one a run has just
# replaced. The text should be whole lines, each with its line end.
#
#   examples/add-entry.sh /srv/bbs/files.bbs < new-entries.txt
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 LIST < TEXT" >&2
  exit 2
fi
if [ ! -f "$1" ]; then
  echo "$0: $1 is no file list" >&2
  exit 1
fi
# flock(1) opens the list and waits for its lock; the shell it then starts
# opens the list again, by name, to append.
exec flock "$1" sh -c 'cat >> "$1"' sh "$1"
