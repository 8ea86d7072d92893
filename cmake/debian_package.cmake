# make install and make package on Linux: the program, its manual page and the README under
# the install prefix, and a Debian package of them.
include(GNUInstallDirs)
install(TARGETS fdbutil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES fdbutil.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make package: a Debian package that installs under /usr, its dependencies read off the
# binary by dpkg-shlibdeps: the C library alone, the C++ runtime being linked in.
set(FDBUTIL_MAINTAINER "fdbutil developers <fdbutil@localhost>" CACHE STRING
  "The maintainer that the Debian package names")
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
