#!/bin/sh
# Small disks for the Windows tests under Wine: "mount DIR" puts a 64 KiB
# tmpfs on DIR, for the full-disk case; "mount-ro DIR" puts one there that
# holds a list, FILES.BBS, and is then made read-only, for the case of a
# list on a read-only file system; "umount DIR" takes either away. Where
# mounting is not allowed (not root), DIR stays an ordinary directory and
# the case is skipped.
case "$1" in
  mount)
    mkdir -p "$2"
    mountpoint -q "$2" || mount -t tmpfs -o size=64k filsift-small-disk "$2" 2>/dev/null ||
      echo "no small disk at $2: the full-disk case is skipped"
    ;;
  mount-ro)
    mkdir -p "$2"
    if ! mountpoint -q "$2"; then
      if mount -t tmpfs -o size=64k filsift-read-only-disk "$2" 2>/dev/null; then
        printf 'ALPHA.ZIP    described\r\nBETA.ZIP                         Description is unknown at this time.\r\n' \
          >"$2/FILES.BBS"
        mount -o remount,ro "$2" || echo "cannot make $2 read-only"
      else
        echo "no read-only disk at $2: the read-only case is skipped"
      fi
    fi
    ;;
  umount)
    if mountpoint -q "$2"; then umount "$2" || echo "cannot unmount $2"; fi
    ;;
esac
exit 0
