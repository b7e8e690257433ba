# What the two Windows toolchain files share: Debian's MinGW-w64 compiler for
# DBCONV_MINGW_TRIPLE with the win32 thread model, linked statically, and
# DBCONV_WINE_LOADER, the wine that runs the programs in the tests.
#
# The programs need no threads library (the break handler's lock and flag are
# Win32's own), and the win32 model, unlike the posix one, pulls in no
# KERNEL32 function newer than Windows XP (the posix model's winpthreads
# imports GetTickCount64), so the .exe files also run on the 32-bit Windows
# editions whose DOS box still runs dBASE IV.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${DBCONV_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${DBCONV_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${DBCONV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DBCONV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
