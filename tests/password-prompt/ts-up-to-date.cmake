# Fails when translations/kesso.ts lacks a text that the dialog translates, or keeps one that
# it no longer does: lupdate run over a copy must leave the copy unchanged.
#   cmake -D LUPDATE=... -D TS=... -D SOURCE_DIR=... -D WORK_DIR=... -P ts-up-to-date.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
configure_file(${TS} ${WORK_DIR}/kesso.ts COPYONLY)
execute_process(
  COMMAND ${LUPDATE} -silent -locations none -no-obsolete password-dialog.cpp
          -ts ${WORK_DIR}/kesso.ts
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed: ${status}")
endif()
file(READ ${TS} kept)
file(READ ${WORK_DIR}/kesso.ts fresh)
if(NOT kept STREQUAL fresh)
  message(FATAL_ERROR "${TS} is out of date: build the target kesso-lupdate")
endif()
