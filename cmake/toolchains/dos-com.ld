/* The one flat image of a DOS .COM program: DOS loads the file at offset 0x100
   of one 64 KiB segment, after the program segment prefix, with CS = DS = ES = SS.
   The startup comes first, since DOS jumps to the file's first byte. What the
   program and its .bss leave below the stack is its file buffers' (frame/host_dos.cc). */
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  /* Not in the file: the startup clears it. */
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.got*) *(.rel*) }
}
/* DOS starts the stack at 0xFFFE; everything below 0xF000 leaves it 4 KiB. */
__buffer_pool_start = ALIGN(__bss_end, 16);
__buffer_pool_end = 0xF000;
/* __buffer_slots, the files the program buffers, comes from the link's command line
   (cmake/dos.cmake, from the memory budget in cmake/toolchains/dos-com.cmake); each needs at least 4 KiB. */
ASSERT(__buffer_pool_end >= __buffer_pool_start + __buffer_slots * 0x1000,
       "the program and its .bss leave less than 4 KiB for each file buffer below 0xF000, the 4 KiB stack's start")
