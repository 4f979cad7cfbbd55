# `cpack -G DEB` in the build tree: a Debian package of exactly what `cmake --install` puts in
# place, below /usr, stripped, with the libraries it needs found by dpkg-shlibdeps. CPack reuses
# the tested build instead of building the tree once more, as a debian/ folder would.
set(KERBSENTRY_DEB_MAINTAINER "Kerbsentry maintainers <maintainers@kerbsentry.invalid>" CACHE STRING
    "The package's Maintainer field: NAME <E-MAIL>")
set(KERBSENTRY_DEB_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kerbsentry)

# The Debian documentation every package carries: the copyright and a changelog, gzipped.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/package/changelog
               @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND ${KERBSENTRY_GZIP} -9nkf ${CMAKE_BINARY_DIR}/package/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog VERBATIM)
add_custom_target(kerbsentry_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${KERBSENTRY_DEB_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kerbsentry)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KERBSENTRY_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "speed camera warner that rides along with a car navigator")
# The extended description, below the summary.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kerbsentry asks the navigator for the position every second, looks among the
points of interest of its overlay files for speed cameras ahead, and warns with
sounds and a small screen over the navigator's map. A button records a new
camera or removes a false one, and a web service keeps the overlays up to date.
.
The package holds the program; kerbsentry-gps-drive and kerbsentry-navit-drive,
which drive with a GPS receiver through gpsd or with Navit; kerbsentry-osm for
the cameras of OpenStreetMap; tools for overlays, settings, the log and the web
service; and navsim, a stand-in for the navigator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gpsd, navit, navit-gui-internal, maptool, dbus-x11")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gpsd-clients, gpsbabel")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
