# Toolchain for the DOS programs: SDFOUT.COM, FLDPRG.COM and TAGPRG.COM, each
# one flat .COM image, built with Debian's clang in 16-bit mode (32-bit code
# with operand-size prefixes, so a 386 or later) and linked by ld.lld with
# cmake/toolchains/dos-com.ld. No C or C++ library is linked; the frame's DOS host
# supplies the startup and the few routines the compiler calls (memcpy, memset
# and the rest, with their standard meaning). The code is compiled as hosted
# code all the same, so that the compiler knows those routines and moves a
# short copy of a known size itself: the record path's fixed moves, for one.
# Only the file that implements them is compiled without builtins
# (cmake/dos.cmake), so that its loops never become calls to themselves.
#   cmake -S . -B build-dos --toolchain cmake/toolchains/dos-com.cmake
# The headers (<cstdint>, <string_view>, ...) are those of the i686 cross
# compiler's libstdc++ and C library (g++-i686-linux-gnu), which match the
# 32-bit types of -m16; nothing of those libraries is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
# The host whose files frame/CMakeLists.txt builds, and the DOS parts of the
# build: its programs' names and links and its zip (cmake/dos.cmake), its tests
# (tests/dos).
set(FRAME_HOST dos)
set(DBCONV_DOS ON)

# The DOS memory budget. A .COM program is one 64 KiB segment (cmake/toolchains/dos-com.ld):
#   0x0000 to 0x00FF  the program segment prefix, DOS's
#   0x0100 on         the image: code, constants and data
#   then              .bss, cleared by the startup: the frame's files, writer and
#                     reader buffers (128 bytes each), names and command words,
#                     tagprg's list of TAGPRG_TAG_LIST_CAPACITY tags of 748 bytes, and
#                     fldprg's table of the field names it types (29332 bytes, as many
#                     as the largest type-ahead holds: fldprg/structure_script.h)
#   up to 0xEFFF      the file buffers: all that is left, from a 16-byte boundary,
#                     split evenly among the files the program buffers and cut to
#                     whole 512-byte sectors (frame/host_dos.cc, hostBuffers); the
#                     link fails when one gets less than 4 KiB
#   0xF000 to 0xFFFF  the stack, 4 KiB (DOS starts it at 0xFFFE)
# So each buffer is (0xF000 - end of .bss, rounded up to 16) / files, down to a
# multiple of 512. Every build reports each program's end of .bss and the room
# left and each buffer's size (cmake/scripts/dos-size.cmake), and the texts that
# give the sizes are held to that report. TAGPRG's list of 47 tags and FLDPRG's
# table of the names it types take most of their segments, so their buffers are
# the smallest: FLDPRG reads a table's header alone and writes a short script, in
# a few DOS calls, and TAGPRG reads its index in blocks of its own.
# SDFOUT links no code of the line on what was left out (FrameProfile::leftOutLine).
#
# A DOS path holds 79 characters, a name buffer 80 with its NUL.
set(FRAME_HOST_FILE_NAME_CAPACITY 80)
# dBASE IV makes at most 47 tags in one multiple index; a list of 255, as the
# other hosts keep, would not fit the segment.
set(TAGPRG_TAG_LIST_CAPACITY 47)
# The files each program buffers, which share its room: the table and the output;
# tagprg reads its index in blocks of its own, so its output has all the room.
set(DBCONV_DOS_PROGRAMS sdfout fldprg tagprg)
set(DBCONV_DOS_BUFFER_SLOTS_sdfout 2)
set(DBCONV_DOS_BUFFER_SLOTS_fldprg 2)
set(DBCONV_DOS_BUFFER_SLOTS_tagprg 1)
# The frame's table of buffered files, built once for all three, holds the most of any.
set(FRAME_HOST_BUFFER_SLOTS 0)
foreach(program ${DBCONV_DOS_PROGRAMS})
  if(DBCONV_DOS_BUFFER_SLOTS_${program} GREATER FRAME_HOST_BUFFER_SLOTS)
    set(FRAME_HOST_BUFFER_SLOTS ${DBCONV_DOS_BUFFER_SLOTS_${program}})
  endif()
endforeach()

find_program(DBCONV_DOS_CXX NAMES clang++-14 clang++ REQUIRED)
find_program(DBCONV_DOS_LINKER NAMES ld.lld-14 ld.lld REQUIRED)
find_program(DBCONV_DOS_NM NAMES llvm-nm-14 llvm-nm nm REQUIRED)
set(CMAKE_CXX_COMPILER ${DBCONV_DOS_CXX})
set(CMAKE_LINKER ${DBCONV_DOS_LINKER})
# The compiler checks compile only: nothing links without the project's startup.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(DBCONV_DOS_HEADERS /usr/i686-linux-gnu/include CACHE PATH "The i686 C library and libstdc++ headers for -m16")
set(DBCONV_DOS_CXX_VERSION 12 CACHE STRING "The libstdc++ version under DBCONV_DOS_HEADERS/c++")
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  -m16 -march=i386 -fno-exceptions -fno-rtti -fno-pic -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics -mno-sse -mno-mmx
  -ffunction-sections -fdata-sections -nostdlibinc
  -isystem ${DBCONV_DOS_HEADERS}/c++/${DBCONV_DOS_CXX_VERSION}
  -isystem ${DBCONV_DOS_HEADERS}/c++/${DBCONV_DOS_CXX_VERSION}/i686-linux-gnu
  -isystem ${DBCONV_DOS_HEADERS})
# Small before fast, in every build type: the program must fit its segment.
# Cache entries, since CMake would append its own -O2 to an _INIT value.
set(CMAKE_CXX_FLAGS_DEBUG "-Os -g" CACHE STRING "Flags of the Debug build type")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of the Release build type")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Os -g -DNDEBUG" CACHE STRING "Flags of the RelWithDebInfo build type")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Os -DNDEBUG" CACHE STRING "Flags of the MinSizeRel build type")

# Each program is linked twice with the same script: PROG.elf for nm, objdump
# and the size report, then PROG.COM, the bare image. The script's ASSERT
# fails the link when the image and its .bss end above 0xF000; the report
# after the link gives the size and that end.
set(CMAKE_EXECUTABLE_SUFFIX .COM)
set(DBCONV_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos-com.ld)
set(DBCONV_DOS_LINK "<CMAKE_LINKER> -m elf_i386 -T ${DBCONV_DOS_LINKER_SCRIPT} --gc-sections --no-undefined")
set(CMAKE_CXX_LINK_EXECUTABLE
  "${DBCONV_DOS_LINK} <LINK_FLAGS> -Map=<TARGET>.map -o <TARGET>.elf <OBJECTS> <LINK_LIBRARIES>"
  "${DBCONV_DOS_LINK} <LINK_FLAGS> --oformat binary -o <TARGET> <OBJECTS> <LINK_LIBRARIES>"
  "<CMAKE_COMMAND> -DNM=${DBCONV_DOS_NM} -DPROGRAM=<TARGET> -P ${CMAKE_CURRENT_LIST_DIR}/../scripts/dos-size.cmake")

# GoogleTest cannot run on DOS: the DOS host's own logic is tested in the Linux build.
set(BUILD_TESTING OFF CACHE BOOL "Build the tests (not for DOS)")
