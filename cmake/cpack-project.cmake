# Read by cpack before it makes a package. Unless SOURCE_DATE_EPOCH is set,
# the package's dates are those of the last commit (or, outside a git tree,
# of the Debian changelog's first entry), so that two packages made of the
# same sources are the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_program(FILSIFT_GIT git)
  if(FILSIFT_GIT)
    execute_process(COMMAND ${FILSIFT_GIT} -C "${CPACK_FILSIFT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    find_program(FILSIFT_PARSECHANGELOG dpkg-parsechangelog)
    if(FILSIFT_PARSECHANGELOG)
      execute_process(COMMAND ${FILSIFT_PARSECHANGELOG} -l "${CPACK_FILSIFT_SOURCE_DIR}/debian/changelog"
                              -STimestamp
                      OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
