# Read by CPack for each package it makes: the Windows zip holds the
# Windows executable and its files, the Debian package the Linux ones.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL windows)
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL linux)
endif()
