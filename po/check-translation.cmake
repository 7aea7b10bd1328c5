# Fails unless the translation answers every message of its template: a message that is
# missing, left untranslated or still marked fuzzy would be printed in English. msgfmt --check
# then holds its format directives and header to the rules the build compiles it by.
execute_process(COMMAND ${MSGCMP} ${TRANSLATION} ${TEMPLATE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TRANSLATION} is incomplete against ${TEMPLATE}: run msgmerge --update "
                      "and translate the messages msgcmp names")
endif()
execute_process(COMMAND ${MSGFMT} --check --statistics -o /dev/null ${TRANSLATION}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msgfmt --check failed on ${TRANSLATION}")
endif()
