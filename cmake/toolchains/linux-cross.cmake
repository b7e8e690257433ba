# What the Linux cross toolchains share: Debian's cross compiler for
# DBCONV_CROSS_TRIPLE, the target's libraries under /usr/<triple>, and
# qemu-user (DBCONV_QEMU_NAME) to run the programs and their tests there.
# Included by cmake/toolchains/linux-<processor>.cmake, which names the three.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DBCONV_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DBCONV_CROSS_TRIPLE}-g++)

set(DBCONV_CROSS_ROOT /usr/${DBCONV_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${DBCONV_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest, the test discovery and the end-to-end tests start every program
# through qemu-user, which takes the target's dynamic loader and C library
# from the cross root.
find_program(DBCONV_QEMU ${DBCONV_QEMU_NAME})
if(DBCONV_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DBCONV_QEMU} -L ${DBCONV_CROSS_ROOT})
endif()
