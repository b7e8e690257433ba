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

# The documentation files Debian wants of every package, made from LICENSE and
# CHANGELOG.md: copyright in the machine-readable format, and the changelog,
# compressed with gzip -9n like the manual pages where gzip is found.
set(DBCONV_DOC_BUILD ${CMAKE_BINARY_DIR}/doc)
find_program(GZIP_PROGRAM gzip)
set(doc_inputs ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/scripts/debian-doc.cmake)
set(make_doc ${CMAKE_COMMAND} -DLICENSE_FILE=${CMAKE_SOURCE_DIR}/LICENSE -DCHANGELOG_FILE=${CMAKE_SOURCE_DIR}/CHANGELOG.md
    -DPACKAGE=${CPACK_PACKAGE_NAME} "-DMAINTAINER=${CPACK_DEBIAN_PACKAGE_MAINTAINER}" -DOUTPUT_DIR=${DBCONV_DOC_BUILD}
    -P ${CMAKE_CURRENT_LIST_DIR}/scripts/debian-doc.cmake)
if(GZIP_PROGRAM)
  set(changelog ${DBCONV_DOC_BUILD}/changelog.gz)
  set(compress_changelog COMMAND ${GZIP_PROGRAM} -9nf ${DBCONV_DOC_BUILD}/changelog)
else()
  set(changelog ${DBCONV_DOC_BUILD}/changelog)
  set(compress_changelog "")
endif()
add_custom_command(OUTPUT ${DBCONV_DOC_BUILD}/copyright ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DBCONV_DOC_BUILD}
  COMMAND ${make_doc}
  ${compress_changelog}
  DEPENDS ${doc_inputs}
  VERBATIM)
add_custom_target(debian_doc ALL DEPENDS ${DBCONV_DOC_BUILD}/copyright ${changelog})
install(FILES ${DBCONV_DOC_BUILD}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
