# Renders the manual page PAGE as HTML into HTML with MANDOC (mandoc -T html),
# as the Windows page: the register `windows` makes the page speak of the
# console, cmd and Windows' error numbers where it speaks of the host. mandoc
# keeps every example block (.EX to .EE) as <pre>, so its columns stand as the
# text page shows them; an error, or a request that mandoc cannot render,
# stops the build:
#   cmake -DMANDOC=... -DPAGE=... -DHTML=... -P render-html.cmake
# mandoc takes no register on its command line, so the page is read with the register set in front.
file(READ ${PAGE} page)
set(source ${HTML}.man)
file(WRITE ${source} ".nr windows 1\n${page}")
execute_process(COMMAND ${MANDOC} -T html -W error ${source} OUTPUT_FILE ${HTML} RESULT_VARIABLE status)
file(REMOVE ${source})
if(NOT status EQUAL 0)
  file(REMOVE ${HTML})
  message(FATAL_ERROR "mandoc -T html failed on ${PAGE} (${status}): see its messages above")
endif()
