# Run by CTest as it starts, before anything of the Windows build runs under
# wine (GoogleTest's listing of cases included): makes the build's wine prefix
# afresh, so no test meets a prefix that an older wine made. Set by
# windows.cmake: DBCONV_WINEPREFIX, DBCONV_WINE_ENVIRONMENT, DBCONV_WINE_START,
# DBCONV_WINESERVER.
if(NOT DBCONV_WINE_START OR NOT DBCONV_WINESERVER)
  message(WARNING "wine or wineserver is missing, so the Windows programs cannot run (see .ci/packages/windows.txt)")
  return()
endif()
set(wine_env /usr/bin/env ${DBCONV_WINE_ENVIRONMENT})
# A server left up in the old prefix by an interrupted run would serve the new one.
execute_process(COMMAND ${wine_env} ${DBCONV_WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
file(REMOVE_RECURSE ${DBCONV_WINEPREFIX})
execute_process(COMMAND ${wine_env} ${DBCONV_WINE_START} cmd /c exit
                RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE said TIMEOUT 300)
# The first start's server stays a few seconds; the wine_server fixture starts a lasting one after it.
execute_process(COMMAND ${wine_env} ${DBCONV_WINESERVER} -w OUTPUT_QUIET ERROR_QUIET)
if(NOT made EQUAL 0)
  message(WARNING "could not make the wine prefix ${DBCONV_WINEPREFIX} with ${DBCONV_WINE_START} (${made}): ${said}"
                  "A 32-bit prefix needs wine32:i386 (dpkg --add-architecture i386 first).")
endif()
