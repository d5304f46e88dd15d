# Installation and the Debian package.
#   cmake --install build --prefix /some/root        the program, its libraries, man page, completion
#   cd build && cpack -G DEB                          virda2-livelink_<version>_<arch>.deb
# The program goes to bin; the module and the platform library to a private folder that the
# program's RPATH names relative to itself, so the installed tree runs from wherever it lies.

if(NOT TARGET virda2-livelink)
  return()
endif()

set_target_properties(virda2-livelink PROPERTIES INSTALL_RPATH "$ORIGIN/${VIRDA2_PRIVATE_LIBDIR_FROM_BINDIR}")
install(TARGETS virda2-livelink RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS VIRDA2Engine VIRDA2LiveLinkPublic VIRDA2LiveLink
  LIBRARY DESTINATION ${VIRDA2_INSTALL_PRIVATE_LIBDIR}
  RUNTIME DESTINATION ${VIRDA2_INSTALL_PRIVATE_LIBDIR})

# Bash completion, where bash-completion looks for it on demand.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/virda2-livelink.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME virda2-livelink)

# What Debian expects beside every package's files: its copyright and its changelog, compressed
# reproducibly (no name or time stamp in the gzip header).
set(VIRDA2_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/virda2-livelink)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${VIRDA2_DOC_DIR})
find_program(GZIP gzip)
if(GZIP)
  set(VIRDA2_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(OUTPUT ${VIRDA2_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND sh -c "'${GZIP}' -9nc '${CMAKE_CURRENT_LIST_DIR}/changelog' > '${VIRDA2_CHANGELOG}'"
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
    COMMENT "Compressed changelog"
    VERBATIM)
  add_custom_target(virda2-livelink-changelog ALL DEPENDS ${VIRDA2_CHANGELOG})
  install(FILES ${VIRDA2_CHANGELOG} DESTINATION ${VIRDA2_DOC_DIR})
endif()

# The manual page, made from the program's own --help and --version when help2man is there. Not
# in sanitizer builds: nobody ships one, and a report of the runtime would fail the build there.
find_program(HELP2MAN help2man)
if(HELP2MAN AND GZIP AND NOT VIRDA2_SANITIZE)
  set(VIRDA2_MAN_PAGE ${CMAKE_BINARY_DIR}/man/virda2-livelink.1.gz)
  add_custom_command(OUTPUT ${VIRDA2_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:virda2-livelink> -DVERSION=${PROJECT_VERSION} -DHELP2MAN=${HELP2MAN} -DGZIP=${GZIP}
      -DINCLUDE=${CMAKE_CURRENT_LIST_DIR}/virda2-livelink.h2m -DOUTPUT=${VIRDA2_MAN_PAGE}
      -P ${CMAKE_CURRENT_LIST_DIR}/MakeManPage.cmake
    DEPENDS virda2-livelink VIRDA2LiveLink ${CMAKE_CURRENT_LIST_DIR}/virda2-livelink.h2m ${CMAKE_CURRENT_LIST_DIR}/MakeManPage.cmake
    COMMENT "Manual page from virda2-livelink --help"
    VERBATIM)
  add_custom_target(virda2-livelink-man ALL DEPENDS ${VIRDA2_MAN_PAGE})
  install(FILES ${VIRDA2_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "No manual page: help2man or gzip not found (tools/install-deps.sh installs help2man), or a sanitizer build")
endif()

set(CPACK_PACKAGE_NAME virda2-livelink)
set(CPACK_PACKAGE_VENDOR "VIRDA 2 Live Link developers")
set(CPACK_PACKAGE_CONTACT "VIRDA 2 Live Link developers <virda2-livelink@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Receives the UDP datagrams of the VIRDA 2 tracking system, decodes them and shows them as Live Link subjects; records, decodes and replays captures of the stream.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped, as Debian ships binaries; a -dbgsym package with the symbols is the packager's to make.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  # The runtime libraries' packages as dpkg-shlibdeps finds them; it finds ours in the package
  # itself through their RPATH.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Debian 12's names, for machines without dpkg-dev.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libsimdjson14, libspdlog1.10, libfmt9, libncursesw6, libtinfo6, libpcap0.8, libuuid1, libcbor0.8")
endif()
include(CPack)

# Builds the package from this build, unpacks it and runs the unpacked program.
find_program(DPKG_DEB dpkg-deb)
if(VIRDA2_BUILD_TESTS AND DPKG_DEB)
  add_test(NAME PackageBuildsUnpacksAndRuns COMMAND bash ${CMAKE_SOURCE_DIR}/Tests/Package/package-test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(PackageBuildsUnpacksAndRuns PROPERTIES TIMEOUT 300 RUN_SERIAL ON)
endif()
