# Writes the text file IN as OUT for the Windows folder: @DBCONV_VERSION@
# replaced by VERSION, @DBCONV_FOLDER@ by FOLDER (the folder that the .zip
# unpacks into), @DBCONV_DOS_ZIP@ by DOS_ZIP (the DOS programs' zip), every
# line ended with CR LF, as Notepad and the console's `type` expect:
#   cmake -DIN=... -DOUT=... -DVERSION=... -DFOLDER=... -DDOS_ZIP=... -P windows-text.cmake
file(READ ${IN} text)
set(DBCONV_VERSION ${VERSION})
set(DBCONV_FOLDER ${FOLDER})
set(DBCONV_DOS_ZIP ${DOS_ZIP})
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
