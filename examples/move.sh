# A sample batch file for filsift: run once for every entry that has a
# description, with the entry's file name as its only argument.
#   COMSPEC=/bin/sh filsift files.bbs nodesc.txt =move.sh
# The name arrives as "$1", exactly as it stands in the list: quote it.
# Exit with 0 when all went well; any other code makes filsift ask whether
# to stop the run (and go on by itself after a few seconds).
src=/srv/bbs/upload
dst=/srv/bbs/files
if [ -f "$src/$1" ]; then
  mv -- "$src/$1" "$dst/" || exit 1
fi
exit 0
