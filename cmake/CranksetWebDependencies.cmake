# The browser build's libraries: each built once by scripts/web from its Debian source package
# into CRANKSET_WEB_DEPS (header-only ones copied from their Debian packages), and offered under
# the same target names the desktop build finds, so the modules' lists stay the same. What the
# browser has no use for (libepoxy's loader, fontconfig, oneTBB's threads) is simply absent.
set(CRANKSET_WEB_DEPS "" CACHE PATH "Prefix of the libraries built for the browser (scripts/web)")
if(NOT EXISTS "${CRANKSET_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "The browser build's libraries are missing from '${CRANKSET_WEB_DEPS}'; run scripts/web")
endif()
set(web_include "${CRANKSET_WEB_DEPS}/include")
set(web_lib "${CRANKSET_WEB_DEPS}/lib")

function(crankset_web_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "INCLUDES;LIBS;DEFINES;OPTIONS")
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}"
                                           INTERFACE_LINK_LIBRARIES "${arg_LIBS}"
                                           INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}"
                                           INTERFACE_LINK_OPTIONS "${arg_OPTIONS}")
endfunction()

crankset_web_library(glm::glm INCLUDES ${web_include})
crankset_web_library(fmt::fmt INCLUDES ${web_include} DEFINES FMT_HEADER_ONLY=1)
crankset_web_library(nlohmann_json::nlohmann_json INCLUDES ${web_include})
crankset_web_library(SQLite::SQLite3 INCLUDES ${web_include} LIBS ${web_lib}/libsqlite3.a)
crankset_web_library(SDL2::SDL2 INCLUDES ${web_include}/SDL2 LIBS ${web_lib}/libSDL2.a)
crankset_web_library(PkgConfig::EPOXY)
crankset_web_library(PkgConfig::SPNG INCLUDES ${web_include} LIBS ${web_lib}/libspng_static.a ${web_lib}/libz.a)
crankset_web_library(PkgConfig::IMGUI INCLUDES ${web_include}/imgui LIBS ${web_lib}/libimgui.a)
crankset_web_library(libjpeg-turbo::turbojpeg INCLUDES ${web_include} LIBS ${web_lib}/libturbojpeg.a)
crankset_web_library(Freetype::Freetype INCLUDES ${web_include}/freetype2 LIBS ${web_lib}/libfreetype.a)
# Emscripten's own OpenAL, on the browser's Web Audio.
crankset_web_library(OpenAL::OpenAL OPTIONS -lopenal)
crankset_web_library(PkgConfig::BULLET INCLUDES ${web_include}/bullet
  LIBS ${web_lib}/libBulletDynamics.a ${web_lib}/libBulletCollision.a ${web_lib}/libLinearMath.a)
