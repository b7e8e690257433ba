# Cross toolchain for the 64-bit Windows programs (the win64 .zip). Tests run
# them under wine's 64-bit loader: with the 32-bit wine installed too, `wine`
# would start them as a process of their own, out of reach of the signals the
# break tests send.
#   cmake -S . -B build-windows --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DBCONV_MINGW_TRIPLE x86_64-w64-mingw32)
set(DBCONV_WINDOWS_ZIP win64)
set(DBCONV_WINEARCH win64)
find_program(DBCONV_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine)
find_program(DBCONV_WINE_LOADER NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
