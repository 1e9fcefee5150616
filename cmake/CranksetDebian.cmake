# The Debian packages (scripts/package builds them with CPack's DEB generator):
#   crankset          the game in /usr/games, its desktop entry, icon, AppStream metadata and man page
#   libcrankset-dev   the engine and toolkit libraries, headers, CMake package and pkg-config files
# The install rules of both are the project's own (components "game" and "dev"); this file adds
# what only the packages carry and the packages' metadata. Configure with
# CMAKE_INSTALL_PREFIX=/usr and CRANKSET_INSTALL_GAMEDIR=games, as scripts/package does.
if(EMSCRIPTEN OR CMAKE_CROSSCOMPILING)
  return()
endif()

set(desktop ${PROJECT_SOURCE_DIR}/app/desktop)
set(debian_out ${CMAKE_BINARY_DIR}/debian)
install(FILES ${desktop}/crankset.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${desktop}/crankset.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
install(FILES ${desktop}/crankset.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

# The man page, from the game's own --help.
add_custom_command(OUTPUT ${debian_out}/crankset.6.gz
                   COMMAND ${CMAKE_COMMAND} -DGAME=$<TARGET_FILE:crankset> -DOUT=${debian_out}/crankset.6.gz
                           -P ${PROJECT_SOURCE_DIR}/cmake/CranksetManPage.cmake
                   DEPENDS crankset ${PROJECT_SOURCE_DIR}/cmake/CranksetManPage.cmake VERBATIM)
# The changes, compressed as Debian keeps them.
add_custom_command(OUTPUT ${debian_out}/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_out}
                   COMMAND sh -c "gzip -9n < '${PROJECT_SOURCE_DIR}/CHANGELOG.md' > '${debian_out}/changelog.gz'"
                   DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md VERBATIM)
add_custom_target(crankset_debian_files ALL DEPENDS ${debian_out}/crankset.6.gz ${debian_out}/changelog.gz)
install(FILES ${debian_out}/crankset.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
foreach(component_package game:crankset dev:libcrankset-dev)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${desktop}/copyright ${debian_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME crankset)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Crankset developers")
set(CPACK_PACKAGE_CONTACT "The Crankset developers <maintainers@crankset.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME crankset)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The shared libraries the game links, named by their Debian packages (dpkg-shlibdeps), and the
# font the game's text uses.
set(CPACK_DEBIAN_GAME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0")
set(CPACK_COMPONENT_GAME_DESCRIPTION "casual bike-racing game played by tapping
Tap to pedal, manage your stamina, win prizes, upgrade, buy and spray-paint
bikes. The game also runs without a window: crankset --headless --autoplay
--report json plays a session by itself and prints a summary of it.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libcrankset-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# What the libraries' headers and links need (the CMake package finds them: CranksetExternal.cmake;
# Debian's libjpeg-turbo CMake file also wants libjpeg62-turbo-dev's static library).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libglm-dev, libfmt-dev, nlohmann-json3-dev, libsqlite3-dev, libsdl2-dev, libepoxy-dev, libspng-dev, libimgui-dev, libturbojpeg0-dev, libjpeg62-turbo-dev, libfreetype-dev, libfontconfig-dev, libopenal-dev, libbullet-dev, libtbb-dev, librecast-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "cmake, g++")
set(CPACK_COMPONENT_DEV_DESCRIPTION "game engine and toolkit of Crankset (development files)
The engine (objects, components, scenes, rendering, physics, audio, UI,
tweens, visual scripting) and the reusable game toolkit as static libraries,
with their headers, a CMake package (find_package(Crankset CONFIG
COMPONENTS ...)) and one pkg-config file per library.")
include(CPack)
