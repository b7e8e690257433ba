# Reports a DOS program's size, where its image and .bss end in the segment
# and the room left for its file buffers, from PROGRAM (the .COM file) and
# PROGRAM.elf, read with NM.
#   cmake -DNM=nm -DPROGRAM=SDFOUT.COM -P dos_size.cmake
file(SIZE ${PROGRAM} bytes)
execute_process(COMMAND ${NM} ${PROGRAM}.elf OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __bss_end" found "${symbols}")
get_filename_component(name ${PROGRAM} NAME)
string(TOUPPER "${CMAKE_MATCH_1}" end)
string(REGEX REPLACE "^0+(....)$" "\\1" end "${end}")
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __buffer_pool_start" found "${symbols}")
math(EXPR room "0xF000 - 0x${CMAKE_MATCH_1}")
message(STATUS "${name}: ${bytes} bytes; image and .bss end at 0x${end}, leaving ${room} bytes below 0xF000 "
               "for the file buffers")
