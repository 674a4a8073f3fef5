# SPDX-License-Identifier: GPL-2.0-or-later
# Installed layout.  Tellurin loads zorvik.so from its own executable's folder,
# so the programs, the plug-in and its model file live together in
# lib/tellurin/.  bin/tellurin is the launcher that starts Tellurin in the
# user's data folder; bin/zorvik-cli links to the real program, which resolves
# to its own folder through /proc/self/exe.
set(TELLURIN_LIBEXEC_DIR lib/tellurin)
set(TELLURIN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# Installs a manual page gzipped, as Debian keeps them.
function(install_manual_page name source)
  set(manual ${CMAKE_BINARY_DIR}/packaging/${name}.1.gz)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${source} > ${manual}
    DEPENDS ${source} VERBATIM)
  add_custom_target(${name}-manual ALL DEPENDS ${manual})
  install(FILES ${manual} DESTINATION share/man/man1)
endfunction()

if(BUILD_APP)
  install(TARGETS tellurin RUNTIME DESTINATION ${TELLURIN_LIBEXEC_DIR})
  install(PROGRAMS ${TELLURIN_PACKAGING_DIR}/tellurin-launcher.sh
    DESTINATION bin RENAME tellurin)
  install_manual_page(tellurin ${CMAKE_SOURCE_DIR}/app/tellurin.1)
  install(FILES ${TELLURIN_PACKAGING_DIR}/org.tellurin.Tellurin.desktop DESTINATION share/applications)
  install(FILES ${TELLURIN_PACKAGING_DIR}/org.tellurin.Tellurin.metainfo.xml DESTINATION share/metainfo)
  # Debian's layout: the copyright as it is, the changelog compressed.
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${TELLURIN_PACKAGING_DIR}/changelog > ${changelog}
    DEPENDS ${TELLURIN_PACKAGING_DIR}/changelog VERBATIM)
  add_custom_target(tellurin-changelog ALL DEPENDS ${changelog})
  install(FILES ${TELLURIN_PACKAGING_DIR}/copyright ${changelog} DESTINATION share/doc/tellurin)
  install(FILES ${TELLURIN_PACKAGING_DIR}/tellurin.svg
    DESTINATION share/icons/hicolor/scalable/apps)
  # The sample catalogue that seeds an empty data folder (not its generators).
  install(FILES ${CMAKE_SOURCE_DIR}/app/sample/Javadata.xml
    ${CMAKE_SOURCE_DIR}/app/sample/Tellurin.ini ${CMAKE_SOURCE_DIR}/app/sample/history.txt
    DESTINATION share/tellurin/sample)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/app/sample/Base DESTINATION share/tellurin/sample)
endif()

install(TARGETS zorvik LIBRARY DESTINATION ${TELLURIN_LIBEXEC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/plugin/Zorvik.xml DESTINATION ${TELLURIN_LIBEXEC_DIR})
# Double Commander's Add dialog offers only *.wfx files.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging ${CMAKE_BINARY_DIR}/bin)
file(CREATE_LINK zorvik.so ${CMAKE_BINARY_DIR}/packaging/zorvik.wfx SYMBOLIC)
file(CREATE_LINK zorvik.so ${CMAKE_BINARY_DIR}/bin/zorvik.wfx SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/zorvik.wfx DESTINATION ${TELLURIN_LIBEXEC_DIR})

# Keeps the modem manager off the phone and lets the user at the seat open it;
# udev reads <prefix>/lib/udev/rules.d for /usr and /usr/local alike.
install(FILES ${TELLURIN_PACKAGING_DIR}/60-zorvik.rules DESTINATION lib/udev/rules.d)
# The user unit that rule starts names the program by its installed path,
# so it is written at install time for the prefix installed to (/usr in the
# package), in a work folder of that install's own.
install(CODE "set(zorvik_unit_source [[${TELLURIN_PACKAGING_DIR}/zorvik-mount@.service.in]])
  set(zorvik_unit_work [[${CMAKE_BINARY_DIR}/packaging/units]])")
install(CODE [[
  string(MD5 zorvik_unit_install "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  configure_file(${zorvik_unit_source} ${zorvik_unit_work}/${zorvik_unit_install}/zorvik-mount@.service @ONLY)
  file(INSTALL ${zorvik_unit_work}/${zorvik_unit_install}/zorvik-mount@.service
    DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
]])

# A host of the plug-in lives beside it (it finds zorvik.so and Zorvik.xml
# there) and is reached through a link in bin/.
function(install_plugin_host name manual)
  install(TARGETS ${name} RUNTIME DESTINATION ${TELLURIN_LIBEXEC_DIR})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  file(CREATE_LINK ../${TELLURIN_LIBEXEC_DIR}/${name}
    ${CMAKE_BINARY_DIR}/packaging/${name} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${name} DESTINATION bin)
  install_manual_page(${name} ${manual})
endfunction()

if(BUILD_APP)
  install_plugin_host(zorvik-cli ${CMAKE_SOURCE_DIR}/cli/zorvik-cli.1)
  # The file managers' "send to phone": zorvik-send runs the zorvik-cli
  # beside it (in bin/ here, and in the build's bin/ for the tests).
  configure_file(${TELLURIN_PACKAGING_DIR}/zorvik-send ${CMAKE_BINARY_DIR}/bin/zorvik-send COPYONLY)
  install(PROGRAMS ${TELLURIN_PACKAGING_DIR}/zorvik-send DESTINATION bin)
  install(FILES ${TELLURIN_PACKAGING_DIR}/zorvik-send.desktop DESTINATION share/kio/servicemenus)
endif()

install_plugin_host(zorvik-mount ${CMAKE_SOURCE_DIR}/mount/zorvik-mount.1)

if(BUILD_APP)
  install(TARGETS tellurin-catalogue RUNTIME DESTINATION bin)
  install_manual_page(tellurin-catalogue ${CMAKE_SOURCE_DIR}/tools/tellurin-catalogue/tellurin-catalogue.1)
endif()
