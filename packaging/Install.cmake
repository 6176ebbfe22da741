# Install rules and CPack settings: the install tree, the Debian package and the Windows zip.
#
# Included from the top-level CMakeLists.txt after the program's targets exist.

set(CPACK_PACKAGE_NAME riddled)
set(CPACK_PACKAGE_VENDOR "the riddled authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shoot bullet holes in a frozen picture of the desktop")
# Wrapped by hand: Debian shows the lines as they are and wants them under 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "riddled freezes the desktop into a fullscreen window that looks exactly\n"
  "like the screen. The pointer becomes a gun sight, and every mouse press\n"
  "plays a bang and leaves a bullet hole where the user aimed. The holes\n"
  "accumulate until Escape gives the desktop back. Nothing on the real\n"
  "desktop is changed.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(riddled_packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(riddled_packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${riddled_packaging_out})
configure_file(${riddled_packaging_dir}/riddled.6.in ${riddled_packaging_out}/riddled.6 @ONLY)

if(WIN32)
  # The Windows program is a zip of the program, its sound and two short texts side by side: a
  # README for the people who unpack it (not the developers' README.md), and the licence. Both
  # with Windows line endings, which every editor there shows as lines.
  configure_file(${riddled_packaging_dir}/README-Windows.txt ${riddled_packaging_out}/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${riddled_packaging_out}/LICENSE.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS riddled RUNTIME DESTINATION . COMPONENT runtime)
  install(FILES ${PROJECT_BINARY_DIR}/Boom.wav ${riddled_packaging_out}/README.txt
    ${riddled_packaging_out}/LICENSE.txt DESTINATION . COMPONENT runtime)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME riddled-${PROJECT_VERSION}-win32)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
# Debian wants every directory a package makes to be 0755, whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The desktop icon is the hole, made into a PNG here from the very bytes the program uses.
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_image REQUIRED CONFIG)
add_executable(riddled_icon_png ${riddled_packaging_dir}/IconToPng.cpp)
target_link_libraries(riddled_icon_png PRIVATE SDL2::SDL2 SDL2_image::SDL2_image)
add_custom_command(
  OUTPUT ${riddled_packaging_out}/riddled.png
  COMMAND riddled_write_icons ${riddled_packaging_out}/icons
  COMMAND riddled_icon_png ${riddled_packaging_out}/icons/hole.ico
    ${riddled_packaging_out}/riddled.png
  DEPENDS riddled_write_icons riddled_icon_png
  COMMENT "Making the desktop icon from the hole")

# Debian wants its documents compressed with gzip at its best, without a time stamp.
find_program(RIDDLED_GZIP gzip REQUIRED)
set(riddled_changelog ${riddled_packaging_out}/changelog)
file(WRITE ${riddled_changelog}
  "riddled (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * First release: the frozen desktop, the gun sight, the bang and the holes.\n\n"
  " -- the riddled authors <authors@riddled.invalid>  Tue, 22 Dec 2026 00:00:00 +0000\n")
add_custom_command(
  OUTPUT ${riddled_packaging_out}/riddled.6.gz ${riddled_packaging_out}/changelog.gz
  COMMAND ${RIDDLED_GZIP} -9nc ${riddled_packaging_out}/riddled.6 > riddled.6.gz
  COMMAND ${RIDDLED_GZIP} -9nc ${riddled_changelog} > changelog.gz
  DEPENDS ${riddled_packaging_out}/riddled.6 ${riddled_changelog}
  WORKING_DIRECTORY ${riddled_packaging_out}
  COMMENT "Compressing the manual page and the changelog for the Debian package")
add_custom_target(riddled_packaging_files ALL
  DEPENDS ${riddled_packaging_out}/riddled.png ${riddled_packaging_out}/riddled.6.gz
    ${riddled_packaging_out}/changelog.gz)

# The Debian copyright file is the licence in the machine-readable form lintian checks.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE riddled_license)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" riddled_license_body
  "${riddled_license}")
string(REGEX REPLACE "\n\n" "\n.\n" riddled_license_body "${riddled_license_body}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" riddled_license_body " ${riddled_license_body}")
file(WRITE ${riddled_packaging_out}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: riddled\n\n"
  "Files: *\nCopyright: 2026 the riddled authors\nLicense: Expat\n\n"
  "License: Expat\n${riddled_license_body}")

# The program and its sound side by side, so it finds the sound beside itself; the command is
# a relative link, so the tree can be moved or installed under any prefix.
# Plain lib, not a multiarch libdir: the program is private, not a library.
set(riddled_libdir lib/riddled)
file(CREATE_LINK ../${riddled_libdir}/riddled ${riddled_packaging_out}/riddled-command SYMBOLIC)

install(TARGETS riddled RUNTIME DESTINATION ${riddled_libdir} COMPONENT runtime)
install(FILES ${PROJECT_BINARY_DIR}/Boom.wav DESTINATION ${riddled_libdir} COMPONENT runtime)
install(FILES ${riddled_packaging_out}/riddled-command DESTINATION ${CMAKE_INSTALL_BINDIR}
  RENAME riddled COMPONENT runtime)
# The menu entry: a plain install runs the command from PATH, wherever the tree is put. The
# Debian package knows its prefix, and names the command by its absolute path, by which KWin
# finds the entry that grants the program its screenshot interface.
install(FILES ${riddled_packaging_dir}/riddled.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tree)
file(READ ${riddled_packaging_dir}/riddled.desktop riddled_desktop_entry)
set(riddled_deb_prefix /usr)
string(REPLACE "\nExec=riddled\n" "\nExec=${riddled_deb_prefix}/${CMAKE_INSTALL_BINDIR}/riddled\n"
  riddled_desktop_entry "${riddled_desktop_entry}")
file(WRITE ${riddled_packaging_out}/deb/riddled.desktop "${riddled_desktop_entry}")
install(FILES ${riddled_packaging_out}/deb/riddled.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${riddled_packaging_out}/riddled.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps COMPONENT runtime)
# What software centres show, named for its component id as AppStream wants.
install(FILES ${riddled_packaging_dir}/riddled.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME invalid.riddled.riddled.metainfo.xml
  COMPONENT runtime)
if(EXISTS ${PROJECT_SOURCE_DIR}/README.md)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT runtime)
else()
  message(WARNING "README.md is missing: the install tree will have no README")
endif()

# A plain install keeps the manual page and the licence as they are.
install(FILES ${riddled_packaging_out}/riddled.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  COMPONENT tree)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tree)

# The Debian package has them the Debian way instead: compressed, and a copyright file.
install(FILES ${riddled_packaging_out}/riddled.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
  COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${riddled_packaging_out}/copyright ${riddled_packaging_out}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${riddled_deb_prefix})
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};riddled;runtime;/"
  "${PROJECT_BINARY_DIR};riddled;deb;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the riddled authors <authors@riddled.invalid>")
# Not "games": Debian keeps that section for programs in /usr/games, and this one is in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binary itself, but for SDL's: the program file carries its SDL
# module (sound, and the window on Wayland) and loads it from memory, where dpkg-shlibdeps does
# not look. The credit line's font is looked up at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, libsdl2-2.0-0 (>= 2.0.18)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
