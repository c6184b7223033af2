# SPDX-License-Identifier: ISC
# What `cmake --install` puts beside the program, and the packages CPack
# makes of it: `cmake --build build --target package` gives a .deb and a
# .tar.gz from a POSIX host build, a .zip from the MinGW build.
#
# Install components: pavend (the program, its man page and documents),
# licence (LICENSE, in the archives), debian (the copyright file and changelog
# in Debian's forms, in the .deb alone), dos (PAVENDOS.EXE) and os2 (PAVEND.EXE),
# the last two in share/pavend for copying onto the machines they run on. The
# browser page and the sample collection go into share/pavend too (in the
# Windows zip, at its top and in sample).

# The date of the release in project(VERSION): change the two together.
set(PAVEND_RELEASE_DATE "Sun, 20 Dec 2026 00:00:00 +0000")
set(PAVEND_MAINTAINER "the pavend authors <authors@pavend.invalid>" CACHE STRING
  "Maintainer named in the .deb and its changelog")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(components pavend licence)
if(WIN32)
  # A flat folder, as Windows users unpack it, with a README of the Windows
  # steps alone and the licence, both with CR LF line ends as Notepad wants
  # them, and the sample collection to try the program on.
  function(with_crlf from to)
    file(READ ${from} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${to} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
  endfunction()
  with_crlf(${packaging}/README-windows.txt README.txt)
  with_crlf(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION . COMPONENT licence)
  if(TARGET sample)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/sample/ DESTINATION sample)
  endif()
  # The browser page (platform/wasm) installs itself at the top, beside
  # pavend.exe, where README-windows.txt points to it.
  set(CPACK_GENERATOR ZIP)
else()
  # The man page carries the version, compressed as Debian wants it.
  configure_file(man/pavend.1 pavend.1 @ONLY)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(OUTPUT pavend.1.gz
    COMMAND ${GZIP} -9nkf pavend.1
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/pavend.1)

  # Debian's copyright file is the licence in its machine-readable form.
  file(READ LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" line "${licence}")
  set(PAVEND_COPYRIGHT ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" text "${licence}")
  string(STRIP "${text}" text)
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(PAVEND_LICENSE_TEXT " ${text}")
  configure_file(${packaging}/copyright.in copyright @ONLY)
  configure_file(${packaging}/changelog.in changelog @ONLY)
  add_custom_command(OUTPUT changelog.gz
    COMMAND ${GZIP} -9nkf changelog
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
  add_custom_target(documents ALL DEPENDS
    ${CMAKE_CURRENT_BINARY_DIR}/pavend.1.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pavend.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  if(TARGET PAVENDOS)
    install(FILES $<TARGET_FILE:PAVENDOS> DESTINATION ${CMAKE_INSTALL_DATADIR}/pavend
      COMPONENT dos)
    list(APPEND components dos)
  endif()
  if(TARGET pavend_os2)
    install(FILES ${CMAKE_BINARY_DIR}/PAVEND.EXE DESTINATION ${CMAKE_INSTALL_DATADIR}/pavend
      COMPONENT os2)
    list(APPEND components os2)
  endif()
  # The sample, to try the program on as soon as it is installed, as the
  # Windows zip has it.
  if(TARGET sample)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/sample/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pavend/sample)
  endif()
  set(CPACK_GENERATOR DEB TGZ)

  # A .deb without Depends would install where its libraries are missing:
  # CPack needs file and dpkg-shlibdeps to find them, and refuses the .deb
  # (components.cmake) when they were not there at configure time.
  find_program(PAVEND_FILE_PROGRAM file)
  find_program(PAVEND_DPKG_SHLIBDEPS dpkg-shlibdeps)
  set(CPACK_PAVEND_DEB_MISSING)
  if(NOT EXISTS "${PAVEND_FILE_PROGRAM}")
    list(APPEND CPACK_PAVEND_DEB_MISSING file)
  endif()
  if(NOT EXISTS "${PAVEND_DPKG_SHLIBDEPS}")
    list(APPEND CPACK_PAVEND_DEB_MISSING dpkg-shlibdeps)
  endif()
  if(CPACK_PAVEND_DEB_MISSING)
    list(JOIN CPACK_PAVEND_DEB_MISSING " and no " missing)
    message(STATUS "No .deb from --target package: no ${missing}"
      " (apt-get install file dpkg-dev, then configure again)")
  endif()

  # No .comment (the compilers' names) in the installed programs, as
  # Debian's own packages have none.
  # (The image module's folder does the same for the module.)
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET pavend POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:pavend>)
  endif()
endif()

set(CPACK_PACKAGE_VENDOR "the pavend authors")
set(CPACK_PACKAGE_CONTACT ${PAVEND_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list a question collection from DOS-era media")
# The page, where the build made it, in a paragraph of its own.
set(page_paragraph)
if(TARGET pavend_web)
  set(page_paragraph "
.
/usr/share/pavend/pavend.html is the lister as a page for a web browser:
open it from disk, then choose the disc's folder, an ISO image or a zip
archive; it lists the collection readable and sends nothing anywhere.")
endif()
set(CPACK_PACKAGE_DESCRIPTION
"pavend lists a multiple-choice question collection kept in 21 fixed-layout
binary files on DOS-era media, printing every record as a numbered block
with Shift-JIS labels and the texts byte for byte. On a POSIX host each drive
letter stands for a folder named in the environment.
.
The package also holds the same lister built for DOS and for OS/2, in
/usr/share/pavend, with a small invented collection to try it on:
PAVEND_DRIVE_Q=/usr/share/pavend/sample pavend${page_paragraph}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

# One package per generator, each with its own set of components.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PAVEND_ARCHIVE_COMPONENTS ${components})
list(TRANSFORM components REPLACE "^licence$" "debian" OUTPUT_VARIABLE CPACK_PAVEND_DEB_COMPONENTS)
set(CPACK_PROJECT_CONFIG_FILE ${packaging}/components.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "__pycache__")
include(CPack)
