# po4a writes every hyphen of a translated page as a minus sign (\-), the date of the title line
# (.TH) included, which then no longer reads as a date. Gives the date its hyphens back.
#   cmake -DPAGES=a.1;b.1 -P finish-translated-pages.cmake
foreach(page ${PAGES})
  file(READ ${page} text)
  string(REGEX REPLACE "(\n\\.TH [^ \n]+ [^ \n]+ [0-9]+)\\\\-([0-9]+)\\\\-([0-9]+ )" "\\1-\\2-\\3"
         text "${text}")
  file(WRITE ${page} "${text}")
endforeach()
