# CPack for the Windows build: `cpack -G ZIP` in the build folder makes
# dbconv-VERSION-win64.zip (dbconv-VERSION-win32.zip from the 32-bit build), one folder of that name holding what
# `cmake --install` puts in place: the three .exe, README.txt, LICENSE.txt,
# the examples and the manual pages as HTML.
set(CPACK_PACKAGE_NAME dbconv)
set(CPACK_PACKAGE_VENDOR "the dbconv project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converters for dBASE IV tables and multiple indexes")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${DBCONV_WINDOWS_ZIP})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)

# README.txt (written for the Windows user) and LICENSE.txt, as Windows text: CR LF line ends.
set(windows_texts "")
foreach(text windows/README.txt LICENSE)
  get_filename_component(name ${text} NAME_WE)
  set(out ${CMAKE_BINARY_DIR}/${name}.txt)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${text} -DOUT=${out} -DVERSION=${PROJECT_VERSION}
            -DFOLDER=${CPACK_PACKAGE_FILE_NAME} -DDOS_ZIP=${DBCONV_DOS_ZIP_NAME}
            -P ${PROJECT_SOURCE_DIR}/cmake/scripts/windows-text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${text} ${PROJECT_SOURCE_DIR}/cmake/scripts/windows-text.cmake
    VERBATIM)
  list(APPEND windows_texts ${out})
endforeach()
add_custom_target(windows_texts ALL DEPENDS ${windows_texts})
install(FILES ${windows_texts} DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
