# The split an operator would write in awk, with the default settings:
# entries whose head line holds "Description is unknown at this time." at
# column 34 are appended to the file `out`, all others go to `kept`.
#
#   LC_ALL=C awk -v out=NODESC.TXT -v kept=FILES.NEW -f split.awk FILES.BBS
#
# A line ends at CR LF, CR or LF; a Ctrl-Z ends the text. An entry is its
# head line, then the lines that begin with a space or hold a "|", then at
# most one blank line, after which the next line is a head line whatever it
# holds. Every line is written with CR LF.
BEGIN {
  RS = "\r\n|\r|\n"
  ORS = "\r\n"
  phrase = "Description is unknown at this time."
  plen = length(phrase)
  col = 34
  head = 1
}
{
  line = $0
  last = 0
  if ((z = index(line, "\032")) > 0) {
    if (z == 1) exit
    line = substr(line, 1, z - 1)
    last = 1
  }
  if (head) {
    missing = substr(line, col, plen) == phrase
    head = 0
  } else if (line == "") {
    head = 1
  } else if (substr(line, 1, 1) != " " && index(line, "|") == 0) {
    missing = substr(line, col, plen) == phrase
  }
  if (missing) print line >> out
  else print line > kept
  if (last) exit
}
