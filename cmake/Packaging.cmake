# The Debian package (make package: cpack -G DEB over this build tree, nothing rebuilt): the four
# programs in /usr/bin, help pages, menu entry, icon, AppStream metadata, man pages, and the
# dependencies dpkg-shlibdeps finds in the programs.
# Debian names the documentation folder after the package.
set(CMAKE_INSTALL_DOCDIR share/doc/pelmar)
include(GNUInstallDirs)

set(_dist "${PROJECT_SOURCE_DIR}/dist")
set(_gen "${PROJECT_BINARY_DIR}/dist")
set(_appid pl.karvent.pelmar)

install(FILES "${_dist}/pelmar.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file("${_dist}/${_appid}.metainfo.xml" "${_gen}/${_appid}.metainfo.xml" @ONLY)
install(FILES "${_gen}/${_appid}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The PNGs are the SVG rendered by rsvg-convert -w N -h N; rendered again when it changes.
install(FILES "${_dist}/icons/pelmar.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(_size 48 256)
  install(FILES "${_dist}/icons/pelmar-${_size}.png"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps RENAME pelmar.png)
endforeach()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/help/" DESTINATION ${CMAKE_INSTALL_DATADIR}/pelmar/help)
install(FILES "${_dist}/copyright" "${PROJECT_SOURCE_DIR}/docs/json.md" DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages: the command-line programs' own help text goes into theirs at build time.
set(_pages "")
foreach(_prog pelmar pelmar-cli pelmar-cli-devices pelmar-sim)
  set(_args "")
  set(_deps "${_dist}/man/${_prog}.1.in" "${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake")
  if(_prog STREQUAL "pelmar-cli" OR _prog STREQUAL "pelmar-cli-devices")
    set(_args -DPROGRAM=$<TARGET_FILE:${_prog}> -DHELP_ARGS=help)
    list(APPEND _deps ${_prog})
  elseif(_prog STREQUAL "pelmar-sim")
    set(_args -DPROGRAM=$<TARGET_FILE:pelmar-sim> -DHELP_ARGS=--help)
    list(APPEND _deps pelmar-sim)
  endif()
  add_custom_command(OUTPUT "${_gen}/${_prog}.1.gz"
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${_dist}/man/${_prog}.1.in -DOUTPUT=${_gen}/${_prog}.1.gz
            -DPROJECT_VERSION=${PROJECT_VERSION} ${_args} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${_deps} VERBATIM)
  list(APPEND _pages "${_gen}/${_prog}.1.gz")
endforeach()
# Debian's changelog of a native package: one entry for the version.
configure_file("${_dist}/changelog.in" "${_gen}/changelog" @ONLY)
add_custom_command(OUTPUT "${_gen}/changelog.gz"
  COMMAND gzip -9nkf "${_gen}/changelog"
  DEPENDS "${_gen}/changelog" VERBATIM)
add_custom_target(pelmar_dist ALL DEPENDS ${_pages} "${_gen}/changelog.gz")
install(FILES ${_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${_gen}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmar)
set(CPACK_PACKAGE_VENDOR KARVENT)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Pelmar <pelmar@karvent.pl>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugins (the window) and Polish texts (its dialogs) are no library the programs
# link, so dpkg-shlibdeps cannot find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "viewer and archiver of fiscal devices' electronic copy and fiscal memory
Pelmar reads the electronic copy and the fiscal memory of KARVENT fiscal
printers, cash registers and taxi meters over a serial line, TCP/IP or the
communication hub, or from a memory card, and keeps them in a local archive.
It rebuilds daily and periodical reports with tax summaries, searches and
verifies receipts, invoices and daily reports, exports them to CSV and writes
the archive to disc. The user interface is in Polish.

Reading a device on a serial port needs membership of the dialout group
(adduser USER dialout, then log in again).

The package holds the desktop program pelmar, the command-line program
pelmar-cli (with pelmar-cli-devices) and the device simulator pelmar-sim.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
include(CPack)

if(PELMAR_TESTS)
  # Packs this tree's programs (about half a minute, lintian most of it).
  add_test(NAME packaging COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/package-test.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(packaging PROPERTIES LABELS slow TIMEOUT 120)
endif()
