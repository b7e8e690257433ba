# Cross toolchain for the Windows programs: Debian's MinGW-w64 compiler with
# the posix thread model, linked statically, so that each .exe needs only the
# DLLs every Windows has. Tests run under wine.
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DBCONV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DBCONV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DBCONV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DBCONV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DBCONV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# CTest and the test discovery start every Windows program through wine,
# with wine's own messages kept off stderr.
find_program(DBCONV_WINE wine)
if(DBCONV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all ${DBCONV_WINE})
endif()
