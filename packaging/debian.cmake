# What a Debian package holds beside the program, and the .deb itself
# (cpack -G DEB): the copyright file made from LICENSE, the changelog and
# the manual page, compressed as Debian wants them (gzip -9n: no name, no
# time stamp), and the bash completion.

# The changelog's newest entry is this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog first_entry LIMIT_COUNT 1)
if(NOT first_entry MATCHES "^keepsake \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${first_entry}\": add an entry for ${PROJECT_VERSION}")
endif()

# debian/copyright in the machine-readable format, from LICENSE: its first
# line names the licence, its copyright line the holders, the rest is the text.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE licence_lines)
list(GET licence_lines 0 licence_name)
if(NOT licence_name STREQUAL "MIT License")
  message(FATAL_ERROR "LICENSE is not the MIT License: packaging/debian.cmake must learn its Debian name")
endif()
set(licence_text "")
set(copyright "")
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\([cC]\\) (.+)$")
    set(copyright "${CMAKE_MATCH_1}")
  elseif(copyright AND NOT line STREQUAL "" OR licence_text)
    if(line STREQUAL "")
      string(APPEND licence_text " .\n")
    else()
      string(APPEND licence_text " ${line}\n")
    endif()
  endif()
endforeach()
if(NOT copyright)
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) YEAR HOLDERS\" line")
endif()
set(KEEPSAKE_COPYRIGHT_FILE ${CMAKE_BINARY_DIR}/packaging/copyright)
file(WRITE ${KEEPSAKE_COPYRIGHT_FILE}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: keepsake\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright}\n"
  "License: Expat\n"
  "${licence_text}")

find_program(GZIP gzip REQUIRED)
set(compressed "")
foreach(pair "doc/keepsake.1;keepsake.1.gz" "packaging/changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 target)
  get_filename_component(plain ${target} NAME_WLE)
  set(out ${CMAKE_BINARY_DIR}/packaging/${target})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/packaging/${plain}
    COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/${plain}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}")
  list(APPEND compressed ${out})
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed})

set(KEEPSAKE_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions CACHE STRING
  "Where the bash completion goes (bash-completion's own: pkg-config --variable=completionsdir bash-completion)")

install(FILES ${CMAKE_BINARY_DIR}/packaging/keepsake.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KEEPSAKE_COPYRIGHT_FILE} ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/completion/keepsake DESTINATION ${KEEPSAKE_BASH_COMPLETION_DIR})

# cpack -G DEB
set(CPACK_PACKAGE_NAME keepsake)
set(CPACK_PACKAGE_VENDOR "Mendolin Software")
set(CPACK_PACKAGE_CONTACT "keepsake maintainers <keepsake@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "keepsake backs up the Corvanta directory tree into a multi-volume ARJ\narchive on a target drive and restores it from there, on the full\n80x25 screen of a terminal or from the command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links (libc6, libstdc++6, libgcc-s1) come from
# dpkg-shlibdeps (package dpkg-dev), or are given by hand.
set(KEEPSAKE_DEB_DEPENDS "" CACHE STRING
  "Depends of the .deb besides arj and mtools, for a build without dpkg-shlibdeps (e.g. \"libc6 (>= 2.34), libstdc++6 (>= 12)\")")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
set(KEEPSAKE_DEB_INCOMPLETE OFF)
if(KEEPSAKE_DEB_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "arj, mtools, ${KEEPSAKE_DEB_DEPENDS}")
elseif(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "arj, mtools")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "arj, mtools")
  set(KEEPSAKE_DEB_INCOMPLETE ON)
  # said when a .deb is asked for (cpack_checks), not at every configuration
  message(STATUS "dpkg-shlibdeps was not found (package dpkg-dev): no .deb can be made of this build")
endif()
if(NOT KEEPSAKE_EMBEDS_TINFO)
  set(KEEPSAKE_EMBEDS_TINFO OFF)
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/cpack_checks.cmake.in ${CMAKE_BINARY_DIR}/packaging/cpack_checks.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/cpack_checks.cmake)
include(CPack)
