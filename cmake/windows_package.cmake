# make package on Windows: fdbutil-VERSION-win64.zip, one folder with the program, its README
# for Windows users, the licence and the manual page as plain text, all ASCII with CR LF line
# ends, which any Windows editor shows.
find_program(FDBUTIL_GROFF groff)
if(FDBUTIL_GROFF)
  set(FDBUTIL_MANUAL_TEXT ${CMAKE_BINARY_DIR}/fdbutil.txt)
  # The page in its Windows form (-rwindows=1), as ASCII without hyphenated breaks (-rHY=0);
  # -P-cbou: plain characters, neither escape sequences nor overstriking for bold and
  # underline.
  add_custom_command(OUTPUT ${FDBUTIL_MANUAL_TEXT}
    COMMAND sh -c "'${FDBUTIL_GROFF}' -man -Tascii -P-cbou -rHY=0 -rwindows=1 '${CMAKE_SOURCE_DIR}/fdbutil.1' | sed 's/$/\\r/' > '${FDBUTIL_MANUAL_TEXT}'"
    DEPENDS ${CMAKE_SOURCE_DIR}/fdbutil.1
    VERBATIM)
  add_custom_target(manual_text ALL DEPENDS ${FDBUTIL_MANUAL_TEXT})
  install(FILES ${FDBUTIL_MANUAL_TEXT} DESTINATION .)
else()
  message(WARNING "groff not found: the zip of make package has no manual page")
endif()
configure_file(windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
# The licence holds no @, so that the copy is its text with CR LF line ends.
configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS fdbutil RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME fdbutil-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
