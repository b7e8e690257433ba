# The DOS build's programs: upper-case 8.3 names (SDFOUT.COM and the others)
# at the top of the build folder, as they go into the package (package_dos.cmake).
# Each program splits the room its segment leaves among the files it buffers
# (frame/host_dos.cc): its table and its output; tagprg reads its index in
# blocks of its own, so its output has all the room.
set(DBCONV_DOS_PROGRAMS sdfout fldprg tagprg)
set(DBCONV_DOS_BUFFER_SLOTS_sdfout 2)
set(DBCONV_DOS_BUFFER_SLOTS_fldprg 2)
set(DBCONV_DOS_BUFFER_SLOTS_tagprg 1)
foreach(program ${DBCONV_DOS_PROGRAMS})
  string(TOUPPER ${program} name)
  set_target_properties(${program} PROPERTIES OUTPUT_NAME ${name} SUFFIX .COM RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # The DOS link's only option, in place of the hosted links' runtime options.
  set_property(TARGET ${program} PROPERTY LINK_OPTIONS --defsym=__buffer_slots=${DBCONV_DOS_BUFFER_SLOTS_${program}})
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
