# GoogleTest for a cross build: compiled from Debian's googletest source
# package with the build's own compiler, since the host's libgtest cannot link
# into Windows programs. Gives the same GTest::gtest and GTest::gtest_main
# targets that find_package(GTest) gives a native build.
set(DBCONV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
if(NOT EXISTS ${DBCONV_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${DBCONV_GOOGLETEST_SOURCE} (apt-get install googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${DBCONV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main)
  # Its warnings are GoogleTest's own, not the project's.
  target_compile_options(${target} PRIVATE -w)
endforeach()
# MinGW-w64's win32 thread model has no std::mutex before GCC 13, which GoogleTest's Notification
# stands on; a Win32 event takes its place there, the same in GoogleTest and in every test.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <mutex>\nstd::mutex m;\nint main() { m.lock(); m.unlock(); }" DBCONV_HAS_STD_MUTEX)
if(NOT DBCONV_HAS_STD_MUTEX)
  target_compile_definitions(gtest PUBLIC GTEST_HAS_NOTIFICATION_=1)
  target_compile_options(gtest PUBLIC -include ${CMAKE_CURRENT_LIST_DIR}/gtest-win32-notification.h)
endif()
# GoogleTest 1.11 and later name their targets GTest:: themselves.
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
