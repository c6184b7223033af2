# SPDX-License-Identifier: ISC
# Read by CPack for each generator: the .deb takes Debian's copyright file
# and changelog in place of LICENSE, which the archives take, and only the
# archives unpack into a folder of their own.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(CPACK_PAVEND_DEB_MISSING)
    list(JOIN CPACK_PAVEND_DEB_MISSING " and " missing)
    message(FATAL_ERROR "no .deb: it would have no Depends without ${missing}"
      " (apt-get install file dpkg-dev, then configure the build again)")
  endif()
  set(CPACK_COMPONENTS_ALL ${CPACK_PAVEND_DEB_COMPONENTS})
else()
  set(CPACK_COMPONENTS_ALL ${CPACK_PAVEND_ARCHIVE_COMPONENTS})
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
