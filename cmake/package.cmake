# CPack: `cpack -G DEB` in the build folder makes dbconv_VERSION_ARCH.deb from
# what `cmake --install` puts in place, installed under /usr.
set(CPACK_PACKAGE_NAME dbconv)
set(CPACK_PACKAGE_VENDOR "the dbconv project")
set(CPACK_PACKAGE_CONTACT "dbconv project <dbconv@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converters for dBASE IV tables and multiple indexes")
set(CPACK_PACKAGE_DESCRIPTION
    "Three command-line programs turn dBASE IV files into text:\n"
    "tagprg writes a dBASE program that re-creates the tags of a multiple\n"
    "index (.mdx), fldprg one that re-creates the structure of a table (.dbf),\n"
    "and sdfout exports the records of a table as fixed-width SDF text.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# CPack's dependency scan needs both tools; without them the package has no Depends line.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
find_program(FILE_PROGRAM file)
if(DPKG_SHLIBDEPS_PROGRAM AND FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps or file not found: the .deb gets no Depends line")
endif()

include(CPack)
