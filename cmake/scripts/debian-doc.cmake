# Makes the package's documentation files, run as a script (cmake -P):
# OUTPUT_DIR/copyright in Debian's machine-readable format from LICENSE_FILE, and
# OUTPUT_DIR/changelog in Debian's changelog format from CHANGELOG_FILE, whose
# releases are headed "## VERSION - YYYY-MM-DD" and hold "- " items.
#   cmake -DLICENSE_FILE=... -DCHANGELOG_FILE=... -DPACKAGE=... -DMAINTAINER=... -DOUTPUT_DIR=... -P debian-doc.cmake
cmake_minimum_required(VERSION 3.20)

# copyright: the licence text after the copyright line, as one field's continuation lines.
file(READ "${LICENSE_FILE}" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]*)\n")
  message(FATAL_ERROR "${LICENSE_FILE} has no line \"Copyright (c) ...\"")
endif()
set(holders "${CMAKE_MATCH_1}")
string(FIND "${licence}" "${CMAKE_MATCH_0}" at)
string(LENGTH "${CMAKE_MATCH_0}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${licence}" ${at} -1 terms)
string(STRIP "${terms}" terms)
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n" "\n " terms "${terms}")
file(WRITE "${OUTPUT_DIR}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PACKAGE}\n"
  "Upstream-Contact: ${MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holders}\n"
  "License: MIT\n"
  " ${terms}\n")

# The date of a release as Debian's changelog writes it, "Tue, 22 Dec 2026 00:00:00 +0000".
function(changelog_date year month day out)
  string(REGEX REPLACE "^0" "" m "${month}")
  string(REGEX REPLACE "^0" "" d "${day}")
  # Sakamoto's rule for the day of the week, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${m} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# changelog: each "## " section of CHANGELOG_FILE becomes one entry, newest first as there.
file(READ "${CHANGELOG_FILE}" text)
string(FIND "${text}" "\n## " at)
if(at EQUAL -1)
  message(FATAL_ERROR "${CHANGELOG_FILE} has no release heading \"## VERSION - YYYY-MM-DD\"")
endif()
math(EXPR at "${at} + 1")
string(SUBSTRING "${text}" ${at} -1 rest)
set(entries "")
while(NOT rest STREQUAL "")
  string(SUBSTRING "${rest}" 3 -1 rest)
  string(FIND "${rest}" "\n## " next)
  if(next EQUAL -1)
    set(release "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${next} release)
    math(EXPR next "${next} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  string(FIND "${release}" "\n" end_of_heading)
  string(SUBSTRING "${release}" 0 ${end_of_heading} heading)
  if(NOT heading MATCHES "^([^ ]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${CHANGELOG_FILE}: \"## ${heading}\" is not \"## VERSION - YYYY-MM-DD\"")
  endif()
  set(version "${CMAKE_MATCH_1}")
  changelog_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
  string(SUBSTRING "${release}" ${end_of_heading} -1 changes)
  string(STRIP "${changes}" changes)
  if(NOT changes MATCHES "^- ")
    message(FATAL_ERROR "${CHANGELOG_FILE}: release ${version} does not start with a \"- \" item")
  endif()
  # Continuation lines move under the item's text, then each item gets its "*".
  string(REGEX REPLACE "\n  " "\n    " changes "\n${changes}")
  string(REGEX REPLACE "\n- " "\n  * " changes "${changes}")
  string(APPEND entries "${PACKAGE} (${version}) unstable; urgency=medium\n${changes}\n\n"
         " -- ${MAINTAINER}  ${date}\n\n")
endwhile()
string(STRIP "${entries}" entries)
file(WRITE "${OUTPUT_DIR}/changelog" "${entries}\n")
