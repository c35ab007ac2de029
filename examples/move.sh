# A sample batch file for filsift: run once for every entry that has a
# description, with the entry's file name as its only argument. It moves
# that file from the upload directory to the file area:
#   COMSPEC=/bin/sh filsift files.bbs nodesc.txt =move.sh
# The two directories are upload/ and files/ in the directory filsift runs
# in; set UPLOAD and FILES to use others, for example
#   UPLOAD=/srv/bbs/upload FILES=/srv/bbs/files COMSPEC=/bin/sh filsift ...
# The name arrives as "$1", exactly as it stands in the list: quote it, and
# take nothing that could lead out of the upload directory.
# Exit with 0 when all went well; any other code makes filsift ask whether
# to stop the run (and go on by itself after a few seconds).
upload=${UPLOAD:-upload}
files=${FILES:-files}
case $1 in
  '' | . | .. | */*)
    printf 'move.sh: "%s" is no plain file name; nothing moved\n' "$1"
    exit 0
    ;;
esac
if [ ! -f "$upload/$1" ]; then
  printf 'move.sh: no %s/%s; nothing moved\n' "$upload" "$1"
  exit 0
fi
mkdir -p -- "$files" && mv -- "$upload/$1" "$files/" || exit 1
printf 'move.sh: %s moved to %s/\n' "$1" "$files"
exit 0
