# The Windows build: the programs, README, LICENSE, examples and manual pages
# side by side in one folder, as the .zip unpacks, and the wine that runs the
# tests: one wine prefix of the build's own, remade when CTest starts
# (cmake/scripts/wine-prefix.cmake), and the wine server that CTest keeps up while the
# tests run.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Where the .exe files go in the Windows folder")
set(CMAKE_INSTALL_DOCDIR . CACHE PATH "Where README, LICENSE and the examples go in the Windows folder")
set(DBCONV_INSTALL_HTMLDIR man CACHE PATH "Where the manual pages, as HTML, go in the Windows folder")
# The toolchain files name the .zip's kind and the wine prefix's; a toolchain of another's making gets win64.
if(NOT DBCONV_WINDOWS_ZIP)
  set(DBCONV_WINDOWS_ZIP win64)
  set(DBCONV_WINEARCH win64)
endif()
if(NOT DBCONV_WINE_LOADER)
  find_program(DBCONV_WINE_LOADER wine)
endif()
find_program(DBCONV_WINESERVER wineserver)

# Every wine run of the tests sees the same variables: this build's own prefix, of the build's
# kind, and no wine messages on stderr. A prefix shared with other wine use could predate the
# installed wine (a 64-bit prefix made before wine32 arrived fails every program).
set(DBCONV_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(DBCONV_WINE_ENVIRONMENT WINEDEBUG=-all WINEPREFIX=${DBCONV_WINEPREFIX} WINEARCH=${DBCONV_WINEARCH})
# wine's preloader reserves the addresses that Windows keeps for itself before anything else is
# mapped; with the host's address-space randomisation a mapping now and then lands there first, and
# wine gives up before the program starts ("failed to map the shared user data", status 1, and under
# WINEDEBUG=-all not a word): about one start in 2000 on a loaded machine. So the tests start wine
# without randomisation (setarch -R), through DBCONV_WINE_START; whatever wine starts in turn inherits it.
set(DBCONV_WINE_START ${DBCONV_WINE_LOADER})
find_program(DBCONV_SETARCH setarch)
if(DBCONV_WINE_LOADER AND DBCONV_SETARCH)
  set(DBCONV_WINE_START ${CMAKE_BINARY_DIR}/wine-start)
  file(WRITE ${DBCONV_WINE_START} "#!/bin/sh\nexec '${DBCONV_SETARCH}' -R '${DBCONV_WINE_LOADER}' \"$@\"\n")
  file(CHMOD ${DBCONV_WINE_START} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
endif()
if(DBCONV_WINE_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${DBCONV_WINE_ENVIRONMENT} ${DBCONV_WINE_START})
endif()

# CTest runs this before the tests of every folder, and before it lists GoogleTest's cases.
set(wine_prefix_setup ${CMAKE_BINARY_DIR}/wine_prefix_setup.cmake)
file(WRITE ${wine_prefix_setup}
  "set(DBCONV_WINEPREFIX [==[${DBCONV_WINEPREFIX}]==])\n"
  "set(DBCONV_WINE_ENVIRONMENT [==[${DBCONV_WINE_ENVIRONMENT}]==])\n"
  "set(DBCONV_WINE_START [==[${DBCONV_WINE_START}]==])\n"
  "set(DBCONV_WINESERVER [==[${DBCONV_WINESERVER}]==])\n"
  "include([==[${CMAKE_CURRENT_LIST_DIR}/scripts/wine-prefix.cmake]==])\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${wine_prefix_setup})

# Every test that starts a Windows program needs the wine server set up first.
set(DBCONV_TEST_FIXTURE wine_server)
