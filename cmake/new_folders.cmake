# The first step of an install: notes in FDBUTIL_NOTE, one a line, the folders that the
# install is about to make: of the folders in FDBUTIL_FOLDERS (relative to the prefix) and
# those above them, each that does not exist yet. They are noted as the system names them,
# DESTDIR included, so that make uninstall removes only folders that were made here,
# whatever DESTDIR it is given.
set(made "")
foreach(folder IN LISTS FDBUTIL_FOLDERS)
  cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
    OUTPUT_VARIABLE path)
  set(path "$ENV{DESTDIR}${path}")
  cmake_path(ABSOLUTE_PATH path NORMALIZE)
  while(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    list(APPEND made "${path}")
    cmake_path(GET path PARENT_PATH parent)
    if(parent STREQUAL path)
      break()
    endif()
    set(path "${parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(JOIN made "\n" lines)
if(lines)
  string(APPEND lines "\n")
endif()
file(WRITE "${FDBUTIL_NOTE}" "${lines}")
