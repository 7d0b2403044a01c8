# Installing weeg and weegcln, and weegklas where its libraries are there
# (make install), and their Debian packages (make deb).
include(GNUInstallDirs)

# Man pages go in gzipped, as Debian wants them; man reads them either way.
# -n keeps name and time out of the gzip header, so the package is the same
# every time it is built.
find_program(WEEG_GZIP gzip REQUIRED)
set(WEEG_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(WEEG_GZIPPED "")
set(WEEG_PAGES weeg.6 weegcln.6)
if(TARGET weegklas)
  list(APPEND WEEG_PAGES weegklas.8)
endif()
foreach(page ${WEEG_PAGES})
  add_custom_command(OUTPUT ${WEEG_PACKAGING_DIR}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/man/${page} ${WEEG_PACKAGING_DIR}/${page}
    COMMAND ${WEEG_GZIP} -9nf ${WEEG_PACKAGING_DIR}/${page}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND WEEG_GZIPPED ${WEEG_PACKAGING_DIR}/${page}.gz)
endforeach()

set(WEEG_DEB_RELEASE 1)
set(WEEG_DEB_VERSION ${PROJECT_VERSION}-${WEEG_DEB_RELEASE})
set(WEEG_DEB_MAINTAINER "WEEG developers <weeg@example.org>")
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in ${WEEG_PACKAGING_DIR}/changelog.Debian.in @ONLY)
add_custom_command(OUTPUT ${WEEG_PACKAGING_DIR}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${WEEG_PACKAGING_DIR}/changelog.Debian.in ${WEEG_PACKAGING_DIR}/changelog.Debian
  COMMAND ${WEEG_GZIP} -9nf ${WEEG_PACKAGING_DIR}/changelog.Debian
  DEPENDS ${WEEG_PACKAGING_DIR}/changelog.Debian.in VERBATIM)
list(APPEND WEEG_GZIPPED ${WEEG_PACKAGING_DIR}/changelog.Debian.gz)
add_custom_target(weeg_packaging_files ALL DEPENDS ${WEEG_GZIPPED})
# make build makes only the programs; the pages must be there to install them.
add_dependencies(weeg weeg_packaging_files)
# What make install builds first: every program this tree can build.
add_custom_target(weeg_installables DEPENDS weeg weegcln)
if(TARGET weegklas)
  add_dependencies(weeg_installables weegklas)
endif()

install(TARGETS weeg weegcln RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT weeg)
install(FILES ${WEEG_PACKAGING_DIR}/weeg.6.gz ${WEEG_PACKAGING_DIR}/weegcln.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT weeg)
install(FILES ${CMAKE_SOURCE_DIR}/share/weeg.desktop ${CMAKE_SOURCE_DIR}/share/weegcln.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT weeg)
# share/icons/<size>/weeg.png, made from the program's own screen by `make icon`.
file(GLOB WEEG_ICON_SIZES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/share/icons ${CMAKE_SOURCE_DIR}/share/icons/*)
foreach(size ${WEEG_ICON_SIZES})
  install(FILES ${CMAKE_SOURCE_DIR}/share/icons/${size}/weeg.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}/apps COMPONENT weeg)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/weeg COMPONENT weeg)
# The Debian changelog belongs in the package only, not in a /usr/local install.
install(FILES ${WEEG_PACKAGING_DIR}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/weeg COMPONENT debian EXCLUDE_FROM_ALL)

# The class server, its page and its man page. The page is make web's
# output, installed when it has been built; weegklas looks for it in
# share/weeg/web beside its bin/.
set(WEEG_WEB_DIR ${CMAKE_SOURCE_DIR}/build/web CACHE PATH "the page (make web), installed with weegklas")
if(TARGET weegklas)
  install(TARGETS weegklas RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT weegklas)
  install(FILES ${WEEG_PACKAGING_DIR}/weegklas.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT weegklas)
  # weeg-usb.js is for a copy opened from disk; a served page never loads it.
  install(DIRECTORY ${WEEG_WEB_DIR}/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/weeg/web COMPONENT weegklas OPTIONAL
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    PATTERN weeg-usb.js EXCLUDE)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/weegklas COMPONENT weegklas)
  install(FILES ${WEEG_PACKAGING_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/weegklas COMPONENT weegklas_debian EXCLUDE_FROM_ALL)
  # The package is a service: its unit, its settings, its user (postinst).
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/weegklas/weegklas.service
    DESTINATION /lib/systemd/system COMPONENT weegklas_debian EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/weegklas/weegklas.conf
    DESTINATION /etc/weegklas COMPONENT weegklas_debian EXCLUDE_FROM_ALL)
endif()
# The install manifest lists paths without DESTDIR; keep the DESTDIR beside
# it, so that make uninstall removes the very files of the last install
# (not those of an earlier one under / after a staged install). Packaging
# installs per component and leaves both alone.
install(CODE "if(NOT CMAKE_INSTALL_COMPONENT)
  file(WRITE \"${CMAKE_BINARY_DIR}/install_destdir.txt\" \"\$ENV{DESTDIR}\")
endif()" COMPONENT weeg)

# The Debian packages under /usr: weeg (weeg and weegcln) and, where it is
# built, weegklas, each with its own dependencies; weeg needs none of the
# server's libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME weeg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${WEEG_DEB_MAINTAINER}")
# Each package's description starts with its summary (CPack would put one
# global summary in front of both).
set(CPACK_DEBIAN_WEEG_DESCRIPTION
  "learn to solve equations in x, with the game Zakreken
WEEG is a Dutch learning program that teaches pupils to solve first-degree
equations in x: theory pages with a quiz, four guided exercises that judge
every step and explain the wrong ones, progress bars, and Zakreken, a game in
which the terms of an equation fall into a field and the player builds
equivalent equations until x = s. It runs in a terminal or in a window of its
own. weegcln resets the game's score list.")
set(CPACK_DEBIAN_WEEGKLAS_DESCRIPTION
  "class server for WEEG, the equations program
weegklas serves WEEG's browser page to a class, with a sign-in by the
pupil's code or login card, records every signed-in session exactly (as
weeg --replay and weeg --report read it), keeps one Zakreken score list
per class, and has pages for the teacher: classes, pupils, login cards,
sessions, exports and an access log. Its store is SQLite, or PostgreSQL
for several servers; it serves TLS itself or behind a reverse proxy.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_WEEG_GROUP weeg)
set(CPACK_COMPONENT_DEBIAN_GROUP weeg)
set(CPACK_DEBIAN_WEEG_PACKAGE_NAME weeg)
set(CPACK_COMPONENTS_ALL weeg debian)
if(TARGET weegklas)
  set(CPACK_COMPONENT_WEEGKLAS_GROUP weegklas)
  set(CPACK_COMPONENT_WEEGKLAS_DEBIAN_GROUP weegklas)
  set(CPACK_DEBIAN_WEEGKLAS_PACKAGE_NAME weegklas)
  set(CPACK_DEBIAN_WEEGKLAS_PACKAGE_SOURCE weeg)
  # Not SDL2: the server draws nothing. weeg replays what it records.
  set(CPACK_DEBIAN_WEEGKLAS_PACKAGE_RECOMMENDS "")
  set(CPACK_DEBIAN_WEEGKLAS_PACKAGE_SUGGESTS weeg)
  # postinst makes the service's user with adduser.
  set(CPACK_DEBIAN_WEEGKLAS_PACKAGE_DEPENDS adduser)
  set(CPACK_DEBIAN_WEEGKLAS_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/weegklas/postinst ${CMAKE_SOURCE_DIR}/packaging/weegklas/prerm
    ${CMAKE_SOURCE_DIR}/packaging/weegklas/postrm ${CMAKE_SOURCE_DIR}/packaging/weegklas/conffiles)
  list(APPEND CPACK_COMPONENTS_ALL weegklas weegklas_debian)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${WEEG_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window and the sound open SDL2 at run time, so dpkg-shlibdeps cannot
# see it; without it WEEG still runs in a terminal, silent.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsdl2-2.0-0)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

if(WEEG_TESTS)
  find_program(WEEG_BASH bash REQUIRED)
  foreach(check install deb man desktop)
    add_test(NAME package_${check}
      COMMAND ${WEEG_BASH} ${CMAKE_SOURCE_DIR}/tests/package_test.sh ${check} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    # Both install from this build tree, which keeps one install manifest.
    set_tests_properties(package_${check} PROPERTIES RESOURCE_LOCK weeg_install_manifest SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
