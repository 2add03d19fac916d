# `make uninstall`: removes what `make install` put under PREFIX (DESTDIR
# from the environment, as for the install): the program's folder, the link
# on the PATH, the manual page and the completion. Run with
#   cmake -DPREFIX=/usr/local -P cmake/Uninstall.cmake
if(NOT DEFINED PREFIX)
  message(FATAL_ERROR "give -DPREFIX=<the prefix of the install>")
endif()
set(root "$ENV{DESTDIR}${PREFIX}")
foreach(installed
    bin/tarnwick
    share/man/man1/tarnwick.1
    share/bash-completion/completions/tarnwick)
  if(EXISTS "${root}/${installed}" OR IS_SYMLINK "${root}/${installed}")
    message(STATUS "Removing: ${root}/${installed}")
    file(REMOVE "${root}/${installed}")
  endif()
endforeach()
if(IS_DIRECTORY "${root}/lib/tarnwick")
  message(STATUS "Removing: ${root}/lib/tarnwick")
  file(REMOVE_RECURSE "${root}/lib/tarnwick")
endif()
