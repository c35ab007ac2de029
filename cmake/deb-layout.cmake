# Run by cpack once the files stand in its staging directory, before the
# package is made: a Debian package gets its documents as Debian's policy
# asks. The manual page and the documents are compressed (without a time
# stamp), the licence stands in the machine-readable copyright file, the
# Debian changelog goes in as changelog.gz, the program loses the compilers'
# notes (.comment) as dh_strip would take them, and lintian gets the
# package's overrides. Other packages are left as cmake --install lays them
# out.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
if(NOT EXISTS "${doc}/README.md")
  message(FATAL_ERROR "deb-layout: no ${doc}/README.md in the staged files")
endif()
file(REMOVE "${doc}/LICENSE")
configure_file("${CPACK_FILSIFT_SOURCE_DIR}/debian/copyright" "${doc}/copyright" COPYONLY)
configure_file("${CPACK_FILSIFT_SOURCE_DIR}/debian/changelog" "${doc}/changelog" COPYONLY)
foreach(f "${doc}/README.md" "${doc}/CHANGELOG.md" "${doc}/changelog" "${root}/share/man/man1/filsift.1")
  execute_process(COMMAND gzip -9nf "${f}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb-layout: gzip ${f} failed")
  endif()
endforeach()

if(CPACK_FILSIFT_STRIP)
  execute_process(COMMAND "${CPACK_FILSIFT_STRIP}" --remove-section=.comment "${root}/bin/filsift"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb-layout: ${CPACK_FILSIFT_STRIP} failed on ${root}/bin/filsift")
  endif()
endif()
configure_file("${CPACK_FILSIFT_SOURCE_DIR}/debian/filsift.lintian-overrides"
               "${root}/share/lintian/overrides/filsift" COPYONLY)
