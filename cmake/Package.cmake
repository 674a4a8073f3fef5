# SPDX-License-Identifier: GPL-2.0-or-later
# `cpack` builds tellurin_<version>_<arch>.deb from the install rules.  Its
# dependencies are the Debian packages of the libraries the programs load,
# found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tellurin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tellurin developers <tellurin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of J2ME games and their installation on the phone")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tellurin keeps a catalogue of J2ME games, updates it over HTTP and installs\n"
  "games on Samsung SGH phones through Zorvik, a file-system plug-in for\n"
  "two-panel file managers that talks to the phone over a serial port.\n"
  "zorvik-cli drives the phone from the command line, zorvik-mount shows its\n"
  "folders as a FUSE file system.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zorvik-mount needs fusermount3 for mounting as a user and for unmounting.
# Tellurin loads Qt's own Russian texts (standard buttons, context menus).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fuse3, qt6-translations-l10n")
# zorvik-send shows its progress in a window, else in notifications.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | libnotify-bin")
include(CPack)

# The package test builds the package, unpacks it into a scratch root and runs
# the programs from there against the simulated phone.
if(BUILD_TESTING AND BUILD_APP)
  add_test(NAME package.install-and-run
    COMMAND ${CMAKE_SOURCE_DIR}/tests/package/install-and-run.sh
      ${CMAKE_BINARY_DIR}/CPackConfig.cmake $<TARGET_FILE:phone-sim>)
  set_tests_properties(package.install-and-run PROPERTIES LABELS package TIMEOUT 300)
endif()
