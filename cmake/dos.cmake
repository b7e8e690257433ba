# The DOS build's programs: upper-case 8.3 names (SDFOUT.COM and the others)
# at the top of the build folder, as they go into the package (package_dos.cmake).
set(DBCONV_DOS_PROGRAMS sdfout fldprg tagprg)
foreach(program ${DBCONV_DOS_PROGRAMS})
  string(TOUPPER ${program} name)
  set_target_properties(${program} PROPERTIES OUTPUT_NAME ${name} SUFFIX .COM RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()

# `cmake --build build-dos --target dos_zip` makes the DOS zip, DBCONV_DOS_ZIP_NAME,
# in the build folder (cmake/dos_zip.cmake says what it holds).
find_program(DBCONV_GROFF groff)
if(DBCONV_GROFF)
  add_custom_target(dos_zip
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBUILD=${CMAKE_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
            -DZIP=${DBCONV_DOS_ZIP_NAME} -DGROFF=${DBCONV_GROFF} -P ${PROJECT_SOURCE_DIR}/cmake/dos_zip.cmake
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${DBCONV_DOS_ZIP_NAME}
    VERBATIM)
  add_dependencies(dos_zip ${DBCONV_DOS_PROGRAMS})
else()
  message(STATUS "groff not found: no dos_zip target, which needs it for the manual pages as text")
endif()
