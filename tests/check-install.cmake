# What `make install` puts where: cmake --install of this build into a scratch DESTDIR, then
# every file the install layout promises beyond the programs themselves.
#   cmake -DBUILD_DIR=... -DSTAGE=... -DWITH_KESSO=ON|OFF -P check-install.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(expected
  usr/bin/vesker usr/bin/quillan-bin
  usr/share/man/man1/vesker.1 usr/share/man/man1/quillan-bin.1
  usr/share/man/ru/man1/vesker.1 usr/share/man/ru/man1/quillan-bin.1
  usr/share/bash-completion/completions/vesker usr/share/bash-completion/completions/quillan-bin
  usr/share/zsh/vendor-completions/_vesker usr/share/zsh/vendor-completions/_quillan-bin
  usr/share/fish/vendor_completions.d/vesker.fish
  usr/share/fish/vendor_completions.d/quillan-bin.fish
  usr/share/locale/ru/LC_MESSAGES/vesker.mo usr/share/locale/ru/LC_MESSAGES/quillan-bin.mo)
if(WITH_KESSO)
  list(APPEND expected usr/bin/kesso usr/share/man/man1/kesso.1 usr/share/man/ru/man1/kesso.1
       usr/share/cups/locale/kesso/kesso_ru.qm)
endif()
set(missing)
foreach(path ${expected})
  if(NOT EXISTS ${STAGE}/${path})
    list(APPEND missing ${path})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "make install leaves out: ${missing}")
endif()
# The Russian page is the translation, not a copy of the English one.
file(READ ${STAGE}/usr/share/man/ru/man1/vesker.1 page)
if(NOT page MATCHES "\\.SH НАЗВАНИЕ")
  message(FATAL_ERROR "usr/share/man/ru/man1/vesker.1 is not the Russian page")
endif()
file(REMOVE_RECURSE ${STAGE})
