# How the installed package finds each outside library an engine or toolkit library links: the
# arguments of find_dependency (or the pkg-config module behind a PkgConfig:: target) and the
# pkg-config module the .pc files require. Read by the build (cmake/CranksetPackage.cmake) and
# installed next to CranksetConfig.cmake. An outside library missing here stops the configure.
macro(crankset_external target)
  cmake_parse_arguments(_ext "" "PC" "FIND" ${ARGN})
  string(MAKE_C_IDENTIFIER "${target}" _ext_id)
  set(CRANKSET_EXTERNAL_FIND_${_ext_id} "${_ext_FIND}")
  set(CRANKSET_EXTERNAL_PC_${_ext_id} "${_ext_PC}")
endmacro()

crankset_external(glm::glm FIND glm CONFIG PC glm)
crankset_external(fmt::fmt FIND fmt CONFIG PC fmt)
crankset_external(nlohmann_json::nlohmann_json FIND nlohmann_json 3 CONFIG PC nlohmann_json)
crankset_external(SQLite::SQLite3 FIND SQLite3 PC sqlite3)
crankset_external(SDL2::SDL2 FIND SDL2 CONFIG PC sdl2)
crankset_external(OpenAL::OpenAL FIND OpenAL PC openal)
crankset_external(Freetype::Freetype FIND Freetype PC freetype2)
crankset_external(Fontconfig::Fontconfig FIND Fontconfig PC fontconfig)
crankset_external(libjpeg-turbo::turbojpeg FIND libjpeg-turbo CONFIG PC libturbojpeg)
crankset_external(TBB::tbb FIND TBB CONFIG PC tbb)
# Found with pkg-config (no usable CMake file in Debian); FIND names the pkg-config module.
crankset_external(PkgConfig::EPOXY FIND epoxy PC epoxy)
crankset_external(PkgConfig::SPNG FIND spng PC spng)
crankset_external(PkgConfig::IMGUI FIND imgui PC imgui)
crankset_external(PkgConfig::BULLET FIND bullet PC bullet)
# Recast/Detour ship neither a CMake file nor a .pc file: found by name (see CranksetConfig.cmake).
crankset_external(Recast::Recast FIND Recast)
