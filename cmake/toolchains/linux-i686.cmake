# Cross toolchain for Linux on i686, a 32-bit processor: 32-bit sizes and
# offsets, where amd64 has 64-bit ones.
#   cmake -S . -B build-i686 --toolchain cmake/toolchains/linux-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DBCONV_CROSS_TRIPLE i686-linux-gnu)
set(DBCONV_QEMU_NAME qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Linked statically: under Debian 12's qemu-i386 the child of a fork in a
# dynamically linked i386 program hangs or crashes before its first system
# call, and the unit tests run each stop of the program in such a child.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
