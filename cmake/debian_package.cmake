# make install and make package on Linux: the program, its manual page, the README, the
# licence and the changelog under the install prefix, in the forms that Debian ships, and a
# Debian package of them.
include(GNUInstallDirs)
set(FDBUTIL_MAINTAINER "fdbutil authors <fdbutil@users.noreply.github.com>" CACHE STRING
  "The maintainer that the Debian package and its changelog name")

# The manual page and the changelog gzipped without a name or a time, so that the same
# sources give the same bytes.
set(FDBUTIL_MANUAL_GZ ${CMAKE_BINARY_DIR}/fdbutil.1.gz)
add_custom_command(OUTPUT ${FDBUTIL_MANUAL_GZ}
  COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/fdbutil.1' > '${FDBUTIL_MANUAL_GZ}'"
  DEPENDS ${CMAKE_SOURCE_DIR}/fdbutil.1
  VERBATIM)
set(FDBUTIL_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${FDBUTIL_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -DNEWS=${CMAKE_SOURCE_DIR}/NEWS.md -DMAINTAINER=${FDBUTIL_MAINTAINER}
    -DOUTPUT=${FDBUTIL_CHANGELOG_GZ} -P ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/NEWS.md ${CMAKE_SOURCE_DIR}/cmake/debian_changelog.cmake
  VERBATIM)
add_custom_target(documents ALL DEPENDS ${FDBUTIL_MANUAL_GZ} ${FDBUTIL_CHANGELOG_GZ})

# The licence in Debian's machine-readable copyright format, made from LICENSE: its
# copyright line, and its text with each line indented and each empty line a dot.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE FDBUTIL_LICENCE)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) [^\n]*\n" "" FDBUTIL_LICENCE "${FDBUTIL_LICENCE}")
string(STRIP "${FDBUTIL_LICENCE}" FDBUTIL_LICENCE)
string(REPLACE "\n\n" "\n.\n" FDBUTIL_LICENCE "${FDBUTIL_LICENCE}")
string(REPLACE "\n" "\n " FDBUTIL_LICENCE "${FDBUTIL_LICENCE}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" FDBUTIL_HOLDERS "${FDBUTIL_COPYRIGHT}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: fdbutil\n"
  "Upstream-Contact: ${FDBUTIL_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${FDBUTIL_HOLDERS}\n"
  "License: Expat\n"
  " ${FDBUTIL_LICENCE}\n")

# Before anything is installed, the folders that the install makes are noted, so that make
# uninstall can remove them again.
install(CODE "set(FDBUTIL_FOLDERS \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DOCDIR}\")
  set(FDBUTIL_NOTE \"${CMAKE_BINARY_DIR}/install_folders.txt\")")
install(SCRIPT cmake/new_folders.cmake)
install(TARGETS fdbutil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the sections that only say how the program
# was built, as Debian's own packages do.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/fdbutil\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${FDBUTIL_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md ${CMAKE_BINARY_DIR}/copyright ${FDBUTIL_CHANGELOG_GZ}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make package: a Debian package that installs under /usr, its dependencies read off the
# binary by dpkg-shlibdeps: the C library alone, the C++ runtime being linked in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "${FDBUTIL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change the drive letter E: to F: in a file database")
# The long description, which CPack puts below the summary with its lines indented.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A full-screen menu that rewrites every drive reference E: or e: in the file
database allfiles.dat to F:, in place, in 1024-byte blocks, with a progress bar
and a report; it also runs without a terminal, with keys from standard input.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
