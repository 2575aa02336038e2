# Installation and the Debian package. Included last from the top-level CMakeLists, once every
# program target exists.
#
#   <prefix>/lib/tvx/        the program folder: tvx, Patchwell, XCrashReport, TVX.ini (the programs
#                            find each other and the version file there, through /proc/self/exe)
#   <prefix>/bin/tvx         a relative link to ../lib/tvx/tvx
#   <prefix>/share/applications/tvx.desktop, share/metainfo/org.tavix.tvx.metainfo.xml,
#   share/icons/hicolor/{16..256}/apps/tvx.png and scalable/apps/tvx.svg,
#   share/mime/packages/tvx.xml (the .mpl playlist type), share/tvx/skins/ (the shipped skins)
#
# A program target that this tree does not build (yet) is simply left out, and so is its link.
include(${CMAKE_CURRENT_LIST_DIR}/TvxDesktop.cmake)

set(TVX_PROGRAM_DIR lib/tvx)
set(_desktop_src ${PROJECT_SOURCE_DIR}/resources/desktop)
set(_desktop_out ${CMAKE_BINARY_DIR}/desktop)

foreach(_program tvx Patchwell XCrashReport)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${TVX_PROGRAM_DIR})
  endif()
endforeach()
install(FILES ${TVX_BIN_DIR}/TVX.ini DESTINATION ${TVX_PROGRAM_DIR})
# The skins shipped with the program: the Skins menu lists them beside the user's own (the program
# finds them at ../../share/tvx/skins from its folder). The build tree gets the same folder beside
# its bin/, so the programs and tests run from the tree list them too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/skins/ DESTINATION share/tvx/skins)
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/share/tvx/skins)
file(COPY ${PROJECT_SOURCE_DIR}/resources/skins/ DESTINATION ${CMAKE_BINARY_DIR}/share/tvx/skins)
file(GLOB_RECURSE _shipped_skins ${PROJECT_SOURCE_DIR}/resources/skins/*)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_shipped_skins})
if(TARGET tvx)
  # Made in the build tree and installed as the link it is.
  file(MAKE_DIRECTORY ${_desktop_out}/bin)
  file(CREATE_LINK ../${TVX_PROGRAM_DIR}/tvx ${_desktop_out}/bin/tvx SYMBOLIC)
  install(FILES ${_desktop_out}/bin/tvx DESTINATION bin)
endif()

# The desktop entry and the AppStream metadata carry the same media types as MPRIS.
tvx_read_mime_types(_types)
string(JOIN ";" TVX_DESKTOP_MIME_TYPES ${_types})
string(APPEND TVX_DESKTOP_MIME_TYPES ";")
set(TVX_METAINFO_MEDIATYPES "")
foreach(_t ${_types})
  string(APPEND TVX_METAINFO_MEDIATYPES "    <mediatype>${_t}</mediatype>\n")
endforeach()
# AppStream wants a reverse-DNS component id (its validator fails a plain "tvx"); the desktop
# file keeps the name "tvx" and the metadata points to it as its launchable.
set(TVX_APPSTREAM_ID "org.tavix.tvx" CACHE STRING "AppStream component id (reverse-DNS)")
set(TVX_RELEASE_DATE "2026-12-16" CACHE STRING "Release date written into the AppStream metadata")
# Screenshots need an address where software centres can fetch them: the screenshots in
# docs/screenshots/ are listed when this names where that folder is published.
set(TVX_SCREENSHOT_BASE_URL "" CACHE STRING "Public address of docs/screenshots/ for the AppStream metadata")
set(TVX_METAINFO_SCREENSHOTS "")
file(GLOB _shots ${PROJECT_SOURCE_DIR}/docs/screenshots/*.png)
if(TVX_SCREENSHOT_BASE_URL AND _shots)
  string(APPEND TVX_METAINFO_SCREENSHOTS "  <screenshots>\n")
  set(_default " type=\"default\"")
  foreach(_shot ${_shots})
    get_filename_component(_name ${_shot} NAME)
    get_filename_component(_caption ${_shot} NAME_WE)
    string(REPLACE "-" " " _caption ${_caption})
    string(APPEND TVX_METAINFO_SCREENSHOTS "    <screenshot${_default}>\n      <caption>${_caption}</caption>\n"
           "      <image>${TVX_SCREENSHOT_BASE_URL}/${_name}</image>\n    </screenshot>\n")
    set(_default "")
  endforeach()
  string(APPEND TVX_METAINFO_SCREENSHOTS "  </screenshots>\n")
endif()
configure_file(${_desktop_src}/tvx.desktop.in ${_desktop_out}/tvx.desktop @ONLY)
configure_file(${_desktop_src}/tvx.metainfo.xml.in ${_desktop_out}/${TVX_APPSTREAM_ID}.metainfo.xml @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_desktop_src}/mime-types.txt)
install(FILES ${_desktop_out}/tvx.desktop DESTINATION share/applications)
install(FILES ${_desktop_out}/${TVX_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_desktop_src}/tvx-mime.xml DESTINATION share/mime/packages RENAME tvx.xml)

# Icons: the SVG as drawn, and the PNGs rendered from it (src/platform/desktop renders them).
install(FILES ${_desktop_src}/tvx.svg DESTINATION share/icons/hicolor/scalable/apps)
if(TARGET tvx_icons)
  foreach(_size ${TVX_ICON_SIZES})
    install(FILES ${TVX_ICON_BUILD_DIR}/${_size}x${_size}/tvx.png DESTINATION share/icons/hicolor/${_size}x${_size}/apps)
  endforeach()
endif()

# The Debian package: the same install rules under /usr, dependencies from the shared libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tvx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tavix Media Player: plays video and audio files with subtitles")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop media player with a skinned window, playlists, subtitles drawn in the user's style and media controls through MPRIS.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(TVX_PACKAGE_MAINTAINER "Tavix maintainers <maintainers@tavix.invalid>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TVX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Loaded at run time, so the shared-library scan cannot see them: the windowing plug-ins of Qt
# and a sans-serif font for subtitles.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core | fonts-freefont-ttf")
# Native on a Wayland desktop (without it Qt falls back to XWayland).
# Qt's own texts (file dialogs, standard buttons) in the user's language: the player's own
# translations are built into the program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
include(CPack)
