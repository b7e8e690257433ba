# Reports a DOS program's size, where its image and .bss end in the segment,
# the room left for its file buffers and the size of each, from PROGRAM (the
# .COM file) and PROGRAM.elf, read with NM. The texts' DOS buffer sizes are
# held to this line (tests/dos/test_buffer_sizes.py).
#   cmake -DNM=nm -DPROGRAM=SDFOUT.COM -P dos-size.cmake
file(SIZE ${PROGRAM} bytes)
execute_process(COMMAND ${NM} ${PROGRAM}.elf OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __bss_end" found "${symbols}")
get_filename_component(name ${PROGRAM} NAME)
string(TOUPPER "${CMAKE_MATCH_1}" end)
string(REGEX REPLACE "^0+(....)$" "\\1" end "${end}")
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __buffer_pool_start" found "${symbols}")
set(pool_start ${CMAKE_MATCH_1})
# The pool ends where the link puts the stack (cmake/toolchains/dos-com.ld).
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __buffer_pool_end" found "${symbols}")
string(TOUPPER "${CMAKE_MATCH_1}" pool_end)
string(REGEX REPLACE "^0+(....)$" "\\1" pool_end "${pool_end}")
math(EXPR room "0x${pool_end} - 0x${pool_start}")
# Each buffered file gets an even share in whole 512-byte sectors, as hostBuffers
# in frame/host_dos.cc splits it; a program that buffers none (PROBE) has no share.
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __buffer_slots" found "${symbols}")
math(EXPR slots "0x${CMAKE_MATCH_1}")
if(slots GREATER 0)
  math(EXPR each "${room} / ${slots} / 512 * 512")
  set(share ": ${slots} of ${each} bytes")
else()
  set(share "")
endif()
message(STATUS "${name}: ${bytes} bytes; image and .bss end at 0x${end}, leaving ${room} bytes below 0x${pool_end} "
               "for the file buffers${share}")
