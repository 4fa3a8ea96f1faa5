# The .deb of the installed tree (scripts/build-deb.sh runs cpack; it is not part of the build).
# Run-time dependencies: the shared libraries through dpkg-shlibdeps, plus what the program loads
# or starts without linking it: Qt's platform plugins, the Java 17 runtime of the recording module,
# ffmpeg (recording) and pactl (the sound sources). xdg-open opens links and folders.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME podeska)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velunor)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PODESKA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PODESKA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velunor.com/")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "control a classroom audio tower and record lessons
Podeska is the teacher's desktop companion for a Velunor Torvik classroom
audio tower: a loudspeaker column with wireless microphones, reached over
USB serial. It shows and changes the tower's settings, records lessons with
screen and sound through a recording module, runs the classroom's AV control
panel and updates the tower's firmware.
.
The package also holds towerctl and avctl, which script a classroom's tower
and AV control panel from the command line, fendrel-imgtool for preparing
firmware images, and a udev rule that lets the logged-in user open the
tower's serial port and keeps ModemManager away from it.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, openjdk-17-jre-headless, ffmpeg, pulseaudio-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Maintainer scripts: the udev rule applied to a tower plugged in already, after install and after
# removal. They replace CPack's ldconfig calls, which the package does not need: libfendrel.so lives
# in the program's private folder and is found through the programs' RUNPATH.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
