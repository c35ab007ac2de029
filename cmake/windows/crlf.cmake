# Copies the text file IN to OUT with every line ending in CR LF, for the
# Windows package: cmake -DIN=... -DOUT=... -P crlf.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
# The README's marks for CI (<!-- run ... --> lines) are no text for a reader.
string(REGEX REPLACE "(^|\n)<!-- run[^\n]*-->\n\n" "\\1" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
