# Removes what the last install put in place, as the install manifest lists it, below
# DESTDIR when it is set; then each folder that an install made, as FOLDERS lists them,
# once it is empty.
# Run as: cmake -DMANIFEST=<build>/installed_files.txt -DFOLDERS=<build>/installed_folders.txt
#           -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} does not exist (run make install first)")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()

if(EXISTS "${FOLDERS}")
  file(STRINGS "${FOLDERS}" made)
  # Each folder comes before the one that holds it, whose name begins its own.
  list(REMOVE_DUPLICATES made)
  list(SORT made ORDER DESCENDING)
  foreach(folder IN LISTS made)
    file(GLOB left "${folder}/*")
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}" AND NOT left)
      message(STATUS "Removing: ${folder}")
      file(REMOVE_RECURSE "${folder}")
    endif()
  endforeach()
  file(REMOVE "${FOLDERS}")
endif()
