# Install rules and packages: a Debian package of the dialog, the command line
# and the simulated cartridge; on Windows a zip of the dialog, the command line
# and the user guide, side by side. The dialog installs itself (and on Linux
# its desktop entry, icons and user guide).
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS kestrelwing-cli RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.html DESTINATION .)
else()
  install(TARGETS kestrelwing-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET kestrelwing-sim)
    install(TARGETS kestrelwing-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endif()

# Who answers for the package: the Maintainer field, the changelog's trailer,
# the copyright's contact and the AppStream metainfo all take it from here.
set(KW_MAINTAINER_NAME "Kestrelwing developers")
set(KW_MAINTAINER_EMAIL "dev@kestrelwing.org")
set(KW_MAINTAINER "${KW_MAINTAINER_NAME} <${KW_MAINTAINER_EMAIL}>")
set(KW_HOMEPAGE "https://kestrelwing.org/")
if(NOT WIN32)
  add_subdirectory(packaging)
endif()

set(CPACK_PACKAGE_NAME kestrelwing)
set(CPACK_PACKAGE_VENDOR "Kestrelwing")
set(CPACK_PACKAGE_CONTACT "${KW_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Builds cartridge ROM images and downloads them to the Kestrelwing cartridge")
set(CPACK_PACKAGE_DESCRIPTION
    "A dialog and a command line that convert a cartridge binary into the\n\
Kestrelwing cartridge's ROM image format and send it over a serial port, and a\n\
simulated cartridge on a pseudo-terminal for trying it out.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(kw_package_generator ZIP)
  set(CPACK_PACKAGE_FILE_NAME kestrelwing-${PROJECT_VERSION}-windows-x86_64)
else()
  set(kw_package_generator DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KW_HOMEPAGE}")
  if(TARGET Kestrelwing)
    # Qt loads its window-system plug-in at run time, so shlibdeps cannot see it;
    # F1 opens the user guide through xdg-open.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
  endif()
endif()
set(CPACK_GENERATOR ${kw_package_generator})
include(CPack)

# The package builds, unpacks, and its programs run from where it was unpacked.
if(KW_BUILD_TESTS AND NOT KW_SANITIZE)
  add_test(NAME kw_package_test
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/package-test.sh ${kw_package_generator}
                   ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/package-test)
  set_tests_properties(kw_package_test PROPERTIES TIMEOUT 300 RUN_SERIAL ON)
endif()

# The page, zipped for hosting: kestrelwing-web-VERSION.zip in the build tree
# (emscripten from Debian, installed by the script when missing).
if(NOT WIN32)
  add_custom_target(package_web
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/package-web.sh ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL)
endif()
