# Fails unless the Windows program imports only DLLs that every Windows has, so that the one
# .exe file runs without anything installed beside it. Neither user32 nor gdi32 among them: a
# console program that loads either receives no logoff and shutdown events.
#
#   cmake -DOBJDUMP=... -DPROGRAM=fdbutil.exe -P windows_imports.cmake
cmake_policy(SET CMP0057 NEW)
set(allowed kernel32.dll msvcrt.dll)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM} names no DLL at all: no import table found")
endif()
foreach(import ${imports})
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST allowed)
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which not every Windows has")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
