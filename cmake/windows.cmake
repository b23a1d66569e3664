# What the Windows build takes instead of the Debian packages of the Linux build.

# <windows.h> without its min and max macros and without the rarely used parts.
target_compile_definitions(velunor_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)

# SQLite, compiled from the amalgamation that scripts/windows-sqlite makes from Debian's source
# package. It is made once and kept in the build tree.
set(VELUNOR_SQLITE_DIR ${CMAKE_BINARY_DIR}/sqlite)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-sqlite ${VELUNOR_SQLITE_DIR}
                RESULT_VARIABLE sqlite_result)
if(NOT sqlite_result EQUAL 0)
  message(FATAL_ERROR "could not make SQLite for Windows (scripts/windows-sqlite)")
endif()
file(READ ${VELUNOR_SQLITE_DIR}/VERSION VELUNOR_SQLITE_VERSION)
string(STRIP "${VELUNOR_SQLITE_VERSION}" VELUNOR_SQLITE_VERSION)
message(STATUS "SQLite for Windows: Debian's sqlite3 ${VELUNOR_SQLITE_VERSION}")

add_library(velunor_sqlite3 STATIC ${VELUNOR_SQLITE_DIR}/sqlite3.c)
target_include_directories(velunor_sqlite3 SYSTEM PUBLIC ${VELUNOR_SQLITE_DIR})
# Optimised for size: velunor.exe carries it whole, and the data file is small.
target_compile_options(velunor_sqlite3 PRIVATE -w -Os -ffunction-sections -fdata-sections)
add_library(SQLite::SQLite3 ALIAS velunor_sqlite3)

# The sqlite3 command-line program, with which the data file tests read saved files back.
if(VELUNOR_BUILD_TESTS)
  add_executable(velunor_sqlite3_program ${VELUNOR_SQLITE_DIR}/shell.c)
  set_target_properties(velunor_sqlite3_program PROPERTIES OUTPUT_NAME sqlite3)
  target_link_libraries(velunor_sqlite3_program PRIVATE velunor_sqlite3)
  target_compile_options(velunor_sqlite3_program PRIVATE -w)
endif()

# The program: a GUI program whose entry point takes its arguments in UTF-16 (wWinMain), and
# stripped in release builds.
add_library(velunor_win32_program INTERFACE)
target_link_options(velunor_win32_program INTERFACE -municode -mwindows
                    $<$<CONFIG:Release,MinSizeRel>:-s -Wl,--gc-sections>)

# GoogleTest, built from Debian's source in /usr/src/googletest.
if(VELUNOR_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# ctest runs the programs under Wine, with the prefix and locale kept in this build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR})
