# Fails when a .ts file of TS_DIR lacks a text that the dialog translates, or keeps one that it
# no longer does (lupdate run over a copy must leave the copy unchanged), and when a language's
# file (kesso_XX.ts) leaves a text untranslated. kesso.ts, the translators' template, holds
# the source texts alone.
#   cmake -D LUPDATE=... -D TS_DIR=... -D SOURCE_DIR=... -D WORK_DIR=... -P ts-up-to-date.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB ts_files ${TS_DIR}/kesso*.ts)
if(NOT ts_files)
  message(FATAL_ERROR "no .ts file in ${TS_DIR}")
endif()
foreach(ts ${ts_files})
  get_filename_component(name ${ts} NAME)
  # Under its own name: lupdate takes a new file's language from it.
  configure_file(${ts} ${WORK_DIR}/${name} COPYONLY)
  execute_process(
    COMMAND ${LUPDATE} -silent -locations none -no-obsolete password-dialog.cpp
            -ts ${WORK_DIR}/${name}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}: ${status}")
  endif()
  file(READ ${ts} kept)
  file(READ ${WORK_DIR}/${name} fresh)
  if(NOT kept STREQUAL fresh)
    message(FATAL_ERROR "${ts} is out of date: build the target kesso-lupdate")
  endif()
  if(NOT name STREQUAL "kesso.ts" AND kept MATCHES "type=\"unfinished\"")
    message(FATAL_ERROR "${ts} leaves texts untranslated")
  endif()
endforeach()
