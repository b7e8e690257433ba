# The DOS build's programs: upper-case 8.3 names (SDFOUT.COM and the others)
# at the top of the build folder, as they go into the zip (cmake/scripts/dos-zip.cmake).
# Each program splits the room its segment leaves among the files it buffers, as
# many as the memory budget gives it (cmake/toolchains/dos-com.cmake).
foreach(program ${DBCONV_DOS_PROGRAMS})
  string(TOUPPER ${program} name)
  set_target_properties(${program} PROPERTIES OUTPUT_NAME ${name} SUFFIX .COM RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # The DOS link's only option, in place of the hosted links' runtime options.
  set_property(TARGET ${program} PROPERTY LINK_OPTIONS --defsym=__buffer_slots=${DBCONV_DOS_BUFFER_SLOTS_${program}})
endforeach()

# The DOS host's own sources in the frame library (frame/CMakeLists.txt).
set(dos_host_dir ${PROJECT_SOURCE_DIR}/frame)
# A test build for the break, which DOSBox cannot deliver from a key: the
# program raises the Ctrl-Break interrupt itself at the point named here.
# dos-exit has DOS end the program at its first file write, as DOS's own
# abort would, to show that the vectors come back on that way out too;
# device-error has that write meet a drive that is not ready, which DOSBox's
# drives never report.
set(break_points none banner conversion ctrl-c dos-exit device-error)
set(DBCONV_DOS_BREAK_AT none CACHE STRING
    "DOS test build: raise Ctrl-Break in the banner or the conversion, or at the first file write raise DOS's Ctrl-C, end through DOS or meet a drive not ready")
set_property(CACHE DBCONV_DOS_BREAK_AT PROPERTY STRINGS ${break_points})
list(FIND break_points "${DBCONV_DOS_BREAK_AT}" break_point)
if(break_point LESS 0)
  message(FATAL_ERROR "DBCONV_DOS_BREAK_AT is one of ${break_points}, not ${DBCONV_DOS_BREAK_AT}")
endif()
set_property(SOURCE ${dos_host_dir}/host_dos_test_points.cc TARGET_DIRECTORY frame APPEND PROPERTY
             COMPILE_DEFINITIONS FRAME_DOS_BREAK_AT=${break_point})
# The host calls the points (frame/host_dos_test_points.cc) in a test build alone.
if(break_point GREATER 0)
  set(test_points 1)
else()
  set(test_points 0)
endif()
set_property(SOURCE ${dos_host_dir}/host_dos.cc TARGET_DIRECTORY frame APPEND PROPERTY
             COMPILE_DEFINITIONS FRAME_DOS_TEST_POINTS=${test_points})
# The file that implements memcpy, memset and the rest, which must not become calls
# to themselves (cmake/toolchains/dos-com.cmake says why the rest is compiled with builtins).
set_property(SOURCE ${dos_host_dir}/host_dos_start.cc TARGET_DIRECTORY frame APPEND PROPERTY
             COMPILE_OPTIONS -fno-builtin)

# `cmake --build build-dos --target dos_zip` makes the DOS zip, DBCONV_DOS_ZIP_NAME,
# in the build folder (cmake/scripts/dos-zip.cmake says what it holds).
find_program(DBCONV_GROFF groff)
if(DBCONV_GROFF)
  add_custom_target(dos_zip
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBUILD=${CMAKE_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
            -DZIP=${DBCONV_DOS_ZIP_NAME} -DGROFF=${DBCONV_GROFF} -P ${PROJECT_SOURCE_DIR}/cmake/scripts/dos-zip.cmake
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${DBCONV_DOS_ZIP_NAME}
    VERBATIM)
  add_dependencies(dos_zip ${DBCONV_DOS_PROGRAMS})
else()
  message(STATUS "groff not found: no dos_zip target, which needs it for the manual pages as text")
endif()
