cmake_minimum_required(VERSION 3.18)
# Fails when a tracked C++ source differs from what .clang-format makes of it, naming the files.
#   cmake -DSOURCE_DIR=<tree> -DCLANG_FORMAT=<program> -P check-format.cmake
# The tracked files, so that build folders and scratch files never count; a tree without git
# (an unpacked release) checks what it holds outside the build folders.
find_program(GIT git)
set(sources)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} ls-files -- "*.cpp" "*.h"
                  WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
  endif()
  string(REPLACE "\n" ";" sources "${listed}")
else()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "^build")
endif()
list(FILTER sources EXCLUDE REGEX "^$")
if(NOT sources)
  message(FATAL_ERROR "no C++ sources found in ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Not formatted as .clang-format says (clang-format -i fixes it):\n${report}")
endif()
