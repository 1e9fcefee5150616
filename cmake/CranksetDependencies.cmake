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
# engine_nav (only the toolkit navigates): Recast/Detour, which ship no config file. Debian's
# shared libraries are built with their asserts on and without cross-file inlining; given
# Debian's source package (scripts/recast-source unpacks it into build/deps/src), the same
# sources are built here as a static library with release flags (bakes about a quarter
# faster), and Debian's libraries are the fallback.
file(GLOB _crankset_recast_found LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/build/deps/src/recastnavigation-*")
list(SORT _crankset_recast_found)
list(POP_BACK _crankset_recast_found _crankset_recast_default)
set(CRANKSET_RECAST_SOURCE "${_crankset_recast_default}" CACHE PATH
    "Recast/Detour sources to build with release flags (empty: Debian's shared libraries)")
if(CRANKSET_BUILD_TOOLKIT AND CRANKSET_RECAST_SOURCE)
  file(GLOB _crankset_recast_sources "${CRANKSET_RECAST_SOURCE}/Recast/Source/*.cpp")
  file(GLOB _crankset_detour_sources "${CRANKSET_RECAST_SOURCE}/Detour/Source/*.cpp"
       "${CRANKSET_RECAST_SOURCE}/DetourCrowd/Source/*.cpp")
  if(NOT _crankset_recast_sources OR NOT _crankset_detour_sources)
    message(FATAL_ERROR "CRANKSET_RECAST_SOURCE=${CRANKSET_RECAST_SOURCE} holds no Recast/Detour sources")
  endif()
  add_library(crankset_recast STATIC ${_crankset_recast_sources} ${_crankset_detour_sources})
  # Detour as one translation unit, so the path search inlines its node heap and portal helpers
  # (paths about 15% faster); Recast's files repeat static helper names and stay apart.
  set_target_properties(crankset_recast PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  set_source_files_properties(${_crankset_recast_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(
    crankset_recast SYSTEM PUBLIC "${CRANKSET_RECAST_SOURCE}/Recast/Include" "${CRANKSET_RECAST_SOURCE}/Detour/Include"
                                  "${CRANKSET_RECAST_SOURCE}/DetourCrowd/Include")
  # Release flags in every configuration (a debug build of the engine still bakes at speed);
  # under the sanitizers the library keeps their instrumentation from the global flags.
  target_compile_options(crankset_recast PRIVATE -O3 -w)
  target_compile_definitions(crankset_recast PRIVATE NDEBUG)
  # The engine links the imported name either way (the installed package names Debian's).
  add_library(Recast::Recast INTERFACE IMPORTED)
  target_link_libraries(Recast::Recast INTERFACE crankset_recast)
  message(STATUS "Recast/Detour: built from ${CRANKSET_RECAST_SOURCE}")
elseif(CRANKSET_BUILD_TOOLKIT)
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
