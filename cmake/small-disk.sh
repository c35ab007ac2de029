#!/bin/sh
# A small disk for the full-disk case of the Windows tests under Wine:
# "mount DIR" puts a 64 KiB tmpfs on DIR, "umount DIR" takes it away. Where
# mounting is not allowed (not root), DIR stays an ordinary directory and
# the case is skipped.
case "$1" in
  mount)
    mkdir -p "$2"
    mountpoint -q "$2" || mount -t tmpfs -o size=64k filsift-small-disk "$2" 2>/dev/null ||
      echo "no small disk at $2: the full-disk case is skipped"
    ;;
  umount)
    if mountpoint -q "$2"; then umount "$2" || echo "cannot unmount $2"; fi
    ;;
esac
exit 0
