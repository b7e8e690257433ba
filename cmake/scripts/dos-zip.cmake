# Makes the DOS zip ZIP (an 8.3 name, such as DBCONV01.ZIP): one folder,
# DBCONV, so that the zip unpacked among the tables puts nothing else there,
# holding the three .COM programs, README.TXT, LICENSE.TXT and the manual
# pages as plain text, and the example files in DBCONV\EXAMPLES; every name
# 8.3 and upper case, every text file ASCII with CR LF line ends (a byte above
# 127 stops the package). README.TXT names the version and the zip
# (@DBCONV_VERSION@, @DBCONV_DOS_ZIP@).
#   cmake -DSOURCE=<source dir> -DBUILD=<build dir> -DVERSION=<x.y.z> -DZIP=<name> -DGROFF=<groff> -P dos-zip.cmake
set(top DBCONV)
set(stage ${BUILD}/dos-zip)
set(zip ${BUILD}/${ZIP})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${top}/EXAMPLES)

# Writes `text` to `name` in the zip's folder with CR LF line ends; fails on a byte outside ASCII.
function(write_dos_text name text)
  string(REGEX MATCH "[^\t\n\r -~]" foreign "${text}")
  if(NOT foreign STREQUAL "")
    message(FATAL_ERROR "${name}: a byte outside printable ASCII")
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(APPEND text "\n")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${stage}/${top}/${name} "${text}")
endfunction()

foreach(program SDFOUT FLDPRG TAGPRG)
  file(COPY_FILE ${BUILD}/${program}.COM ${stage}/${top}/${program}.COM)
  string(TOLOWER ${program} page)
  # Plain text: no overstrikes for bold, underline or bullets, no escapes. The
  # register `dos` makes the page speak of DOS where it speaks of the host.
  execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o -rdos=1 ${SOURCE}/man/${page}.1
                  OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  write_dos_text(${program}.TXT "${text}")
endforeach()

file(READ ${SOURCE}/dos/README.TXT text)
set(DBCONV_VERSION ${VERSION})
set(DBCONV_DOS_ZIP ${ZIP})
string(CONFIGURE "${text}" text @ONLY)
write_dos_text(README.TXT "${text}")
file(READ ${SOURCE}/LICENSE text)
write_dos_text(LICENSE.TXT "${text}")

foreach(example parts.dbf parts.dbt parts.mdx staff.dbf staff.dbt)
  string(TOUPPER ${example} name)
  file(COPY_FILE ${SOURCE}/examples/${example} ${stage}/${top}/EXAMPLES/${name})
endforeach()

file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${top}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Made ${zip}")
