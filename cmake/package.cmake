# The Debian package for Linux players, built by scripts/package: the launcher, the CLI, a system
# desktop entry and the icon. At its first start the launcher still registers the URL scheme
# for the player (their own desktop entry naming this executable, and the default handler).
include(GNUInstallDirs)

install(TARGETS zv-launcher zv-launcher-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/launcher/resources/zv-emu-launcher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The sizes the launcher lays into the player's icon folder too.
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/launcher/resources/icon/zv-emu-launcher-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME zv-emu-launcher.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zv-emu-launcher)
set(CPACK_PACKAGE_VERSION ${ZV_CURRENT_LAUNCHER_VERSION})
set(CPACK_PACKAGE_VENDOR "Zentrovane")
set(CPACK_PACKAGE_CONTACT "Zentrovane <launcher@zentrovane.example>" CACHE STRING
    "Maintainer named in the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zentrovane Emulator Launcher")
set(CPACK_PACKAGE_DESCRIPTION
    "Keeps the game client up to date, shows the community's news and realms, and starts the game through Wine. Opens zv-emu-launcher: links.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Depends is read from the libraries the executables link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries: libcurl checks https peers against the system's CA bundle, which its own
# package only recommends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# The game client is a Windows program; xdg-open hands links from browsers to the launcher.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine, xdg-utils")
include(CPack)
