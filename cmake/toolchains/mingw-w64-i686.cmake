# Cross toolchain for the 32-bit Windows programs (the win32 .zip), for the
# 32-bit Windows editions, XP onwards, whose DOS box runs dBASE IV. Tests run
# them under the 32-bit wine (wine32:i386) in a 32-bit wine prefix.
#   cmake -S . -B build-win32 --toolchain cmake/toolchains/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DBCONV_MINGW_TRIPLE i686-w64-mingw32)
set(DBCONV_WINDOWS_ZIP win32)
set(DBCONV_WINEARCH win32)
# /usr/lib/wine/wine is Debian's 32-bit loader itself; elsewhere `wine` on PATH.
find_program(DBCONV_WINE_LOADER NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(DBCONV_WINE_LOADER NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
