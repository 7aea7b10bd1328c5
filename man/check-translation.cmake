# The translations of the man pages against the English pages as they are now.
#
# MODE=check (the test): po4a refreshes a copy of man/ in WORK_DIR, so the tree is never
# written; fails when man/po/man-pages.pot is out of date or a paragraph of a page is left
# untranslated or fuzzy in some language, and lists each such paragraph.
# MODE=update (the update-man-po target): refreshes man/po/ itself, then lists the same
# paragraphs, which are then to be translated in man/po/<language>.po; never fails on them.
#
# Settings: MODE, SOURCE_DIR, WORK_DIR and LANGUAGE (check: one language), PO4A, MSGATTRIB,
# MSGFMT, VERSION.
set(po4a_options --force --no-translations --package-version ${VERSION})

file(STRINGS ${SOURCE_DIR}/man/po4a.cfg language_line REGEX "^\\[po4a_langs\\]")
string(REGEX REPLACE "^\\[po4a_langs\\][ \t]*" "" languages "${language_line}")
string(REGEX REPLACE "[ \t]+" ";" languages "${languages}")
if(LANGUAGE)
  set(languages ${LANGUAGE})
endif()

if(MODE STREQUAL "update")
  set(tree ${SOURCE_DIR})
else()
  set(tree ${WORK_DIR})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  file(COPY ${SOURCE_DIR}/man DESTINATION ${tree} FILES_MATCHING
       PATTERN "*.1" PATTERN "*.cfg" PATTERN "*.po" PATTERN "*.pot")
endif()
execute_process(COMMAND ${PO4A} ${po4a_options} man/po4a.cfg WORKING_DIRECTORY ${tree}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "po4a could not read the man pages or their catalogues")
endif()

set(problems)
if(NOT MODE STREQUAL "update")
  # The template must say what the pages say now, whatever the date it was made.
  file(READ ${SOURCE_DIR}/man/po/man-pages.pot committed)
  file(READ ${tree}/man/po/man-pages.pot generated)
  string(REGEX REPLACE "\"POT-Creation-Date:[^\"]*\"" "" committed "${committed}")
  string(REGEX REPLACE "\"POT-Creation-Date:[^\"]*\"" "" generated "${generated}")
  if(NOT committed STREQUAL generated)
    execute_process(COMMAND diff -u ${SOURCE_DIR}/man/po/man-pages.pot
                            ${tree}/man/po/man-pages.pot)
    list(APPEND problems "man/po/man-pages.pot is out of date")
  endif()
endif()

# Counts the entries of a catalogue, less its header.
function(count_entries text out)
  string(REGEX MATCHALL "(^|\n)msgid " entries "${text}")
  list(LENGTH entries count)
  if(count GREATER 0)
    math(EXPR count "${count} - 1")
  endif()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

foreach(language ${languages})
  set(catalogue ${tree}/man/po/${language}.po)
  foreach(kind untranslated fuzzy)
    if(kind STREQUAL "untranslated")
      set(select --untranslated)
    else()
      set(select --only-fuzzy)
    endif()
    execute_process(COMMAND ${MSGATTRIB} ${select} --no-obsolete --no-wrap ${catalogue}
                    OUTPUT_VARIABLE entries RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "msgattrib could not read ${catalogue}")
    endif()
    count_entries("${entries}" count)
    if(count GREATER 0)
      # Without the header: each entry as the translator finds it in the .po.
      string(REGEX REPLACE "^.*\nmsgid \"\"\nmsgstr \"\"\n(\"[^\n]*\n)*\n" "" entries
             "${entries}")
      message("---- man/po/${language}.po: ${count} ${kind} paragraph(s):\n${entries}")
      list(APPEND problems "man/po/${language}.po has ${count} ${kind} paragraph(s)")
    endif()
  endforeach()
  execute_process(COMMAND ${MSGFMT} --check --statistics -o /dev/null ${catalogue}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND problems "msgfmt --check failed on man/po/${language}.po")
  endif()
endforeach()

if(problems)
  list(JOIN problems "; " summary)
  if(MODE STREQUAL "update")
    message("man/po/ refreshed. Still to do: ${summary}. Translate the paragraphs listed above "
            "(drop each `fuzzy` flag once checked) and build again.")
  else()
    message(FATAL_ERROR "${summary}: run `cmake --build build --target update-man-po`, "
                        "translate the paragraphs it lists in man/po/<language>.po and build "
                        "again")
  endif()
elseif(MODE STREQUAL "update")
  message("man/po/ refreshed; every paragraph of every page is translated.")
endif()
