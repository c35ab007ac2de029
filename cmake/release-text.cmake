# cmake -DPROGRAM=FILE -DRELEASE=X.Y.Z -P release-text.cmake: fails unless the
# program carries the text "filsift X.Y.Z" (as `strings` shows it).
string(REPLACE "." "\\." release_re "${RELEASE}")
file(STRINGS "${PROGRAM}" found REGEX "^filsift ${release_re}$")
if(NOT found)
  message(FATAL_ERROR "${PROGRAM} does not carry \"filsift ${RELEASE}\"")
endif()
message(STATUS "${PROGRAM} carries \"${found}\"")
