# Every outside library, found once here (all from Debian packages, see scripts/setup), each
# with the module that links it.
if(EMSCRIPTEN)
  include(CranksetWebDependencies)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# engine_math, engine_core
find_package(glm CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(nlohmann_json 3 CONFIG REQUIRED)
# engine_prefs
find_package(SQLite3 REQUIRED)
# engine_platform (SDL2) and engine_render_gl (GL through libepoxy)
find_package(SDL2 CONFIG REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
# engine_render: image files
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
# Dear ImGui for the developer overlay; Debian builds its SDL2 and OpenGL3 back ends into libimgui.a.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
find_package(libjpeg-turbo CONFIG REQUIRED)
# engine_ui: text
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
# engine_audio: OpenAL Soft.
find_package(OpenAL REQUIRED)
# engine_physics. Debian's Bullet config file is broken (relative include path); pkg-config is reliable.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

# engine_jobs: oneTBB.
find_package(TBB CONFIG REQUIRED)
# engine_nav (only the toolkit navigates): Recast/Detour, which ship no config file.
if(CRANKSET_BUILD_TOOLKIT)
  find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
  find_library(RECAST_LIBRARY Recast REQUIRED)
  find_library(DETOUR_LIBRARY Detour REQUIRED)
  find_library(DETOUR_CROWD_LIBRARY DetourCrowd REQUIRED)
  # An imported target, so the installed package makes the same one (CranksetConfig.cmake).
  add_library(Recast::Recast INTERFACE IMPORTED)
  target_include_directories(Recast::Recast INTERFACE ${RECAST_INCLUDE_DIR})
  target_link_libraries(Recast::Recast INTERFACE ${RECAST_LIBRARY} ${DETOUR_LIBRARY} ${DETOUR_CROWD_LIBRARY})
endif()

if(CRANKSET_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
endif()
if(CRANKSET_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
