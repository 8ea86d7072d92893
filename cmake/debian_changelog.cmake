# Writes the package's changelog in Debian's form from NEWS.md, gzipped as Debian ships it:
# each release "## VERSION (YYYY-MM-DD)" becomes an entry with its version, its items and its
# date, signed by the maintainer.
# Run as: cmake -DNEWS=NEWS.md -DMAINTAINER="NAME <ADDRESS>" -DOUTPUT=changelog.gz
#           -P debian_changelog.cmake
file(READ "${NEWS}" news)
string(FIND "${news}" "\n## " start)
if(start EQUAL -1)
  message(FATAL_ERROR "${NEWS} names no release")
endif()
string(SUBSTRING "${news}" ${start} -1 news)

set(changelog "")
while(news MATCHES "^\n## ([^ \n]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)\n(.*)$")
  set(version "${CMAKE_MATCH_1}")
  set(day "${CMAKE_MATCH_2}")
  set(rest "${CMAKE_MATCH_3}")
  string(FIND "${rest}" "\n## " next)
  if(next EQUAL -1)
    set(items "${rest}")
    set(news "")
  else()
    string(SUBSTRING "${rest}" 0 ${next} items)
    string(SUBSTRING "${rest}" ${next} -1 news)
  endif()
  # An item "- text" goes on in lines indented by two blanks; Debian's form has "  * text"
  # and four blanks.
  string(STRIP "${items}" items)
  string(REGEX REPLACE "\n\n+" "\n" items "\n${items}")
  string(REPLACE "\n  " "\n    " items "${items}")
  string(REPLACE "\n- " "\n  * " items "${items}")
  string(SUBSTRING "${items}" 1 -1 items)
  execute_process(COMMAND date -u -R -d "${day}" OUTPUT_VARIABLE date
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(changelog)
    string(APPEND changelog "\n")
  endif()
  string(APPEND changelog "fdbutil (${version}) unstable; urgency=medium\n\n${items}\n\n"
    " -- ${MAINTAINER}  ${date}\n")
endwhile()
if(news)
  message(FATAL_ERROR "${NEWS}: a release heading is not \"## VERSION (YYYY-MM-DD)\"")
endif()

string(REGEX REPLACE "[.]gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${changelog}")
execute_process(COMMAND gzip -9n -c "${plain}" OUTPUT_FILE "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
