# Cross toolchain for Linux on s390x, a 64-bit big-endian processor: the
# programs must read the little-endian dBASE files there as on amd64.
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/linux-s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DBCONV_CROSS_TRIPLE s390x-linux-gnu)
set(DBCONV_QEMU_NAME qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
