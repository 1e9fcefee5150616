# Toolkit modules and the examples gallery.
#
# A toolkit module lives in toolkit/<group>/<module>/, builds one library toolkit_<module> and has
# one public header <module>.h. Groups form layers; a module may depend on engine modules and on
# toolkit modules of its own layer or a lower one:
#   layer 0: foundation, jobs    layer 1: geometry    layer 2: input, ui, behaviours
# A PURE module (kernels, collections, geometry cores) links only engine_core / engine_math and
# other pure modules, so its tests link no GL, SDL or Bullet. The rules are checked once every
# module is known (crankset_toolkit_check_layers); a broken rule stops the configure.

set(CRANKSET_TOOLKIT_LAYER_foundation 0)
set(CRANKSET_TOOLKIT_LAYER_jobs 0)
set(CRANKSET_TOOLKIT_LAYER_geometry 1)
set(CRANKSET_TOOLKIT_LAYER_input 2)
set(CRANKSET_TOOLKIT_LAYER_ui 2)
set(CRANKSET_TOOLKIT_LAYER_behaviours 2)

# crankset_toolkit_module(<module> SOURCES ... [DEPENDS ...] [PURE]), called from the module's folder.
function(crankset_toolkit_module module)
  cmake_parse_arguments(ARG "PURE" "" "SOURCES;DEPENDS" ${ARGN})
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR}/toolkit ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${where}")
  list(LENGTH parts depth)
  list(GET parts 0 group)
  if(NOT depth EQUAL 2 OR NOT DEFINED CRANKSET_TOOLKIT_LAYER_${group})
    message(FATAL_ERROR "toolkit module ${module}: its folder must be toolkit/<group>/${module}/ with a group of "
                        "foundation, jobs, geometry, input, ui or behaviours (it is toolkit/${where})")
  endif()
  list(GET parts 1 folder)
  if(NOT folder STREQUAL module)
    message(FATAL_ERROR "toolkit module ${module}: its folder is named ${folder}; name it ${module}")
  endif()
  set(header ${CMAKE_CURRENT_SOURCE_DIR}/${module}.h)
  if(NOT EXISTS ${header})
    message(FATAL_ERROR "toolkit module ${module}: its public header toolkit/${where}/${module}.h is missing")
  endif()

  crankset_library(toolkit_${module} SOURCES ${ARG_SOURCES} PUBLIC_LIBS ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY CRANKSET_TOOLKIT_MODULES ${module})
  set_property(GLOBAL PROPERTY CRANKSET_TOOLKIT_GROUP_${module} ${group})
  set_property(GLOBAL PROPERTY CRANKSET_TOOLKIT_DEPENDS_${module} "${ARG_DEPENDS}")
  set_property(GLOBAL PROPERTY CRANKSET_TOOLKIT_PURE_${module} ${ARG_PURE})
  set_property(GLOBAL PROPERTY CRANKSET_TOOLKIT_HEADER_${module} toolkit/${where}/${module}.h)
endfunction()

# Checks every module's dependencies against the layers and builds toolkit_header_check, which
# compiles each public header alone with only the core's include paths (no SDL, GL, Bullet or
# JSON: no toolkit API shows a JSON value). header_check (CranksetHeaderCheck.cmake) compiles
# them all together.
function(crankset_toolkit_check_layers)
  get_property(modules GLOBAL PROPERTY CRANKSET_TOOLKIT_MODULES)
  set(check_sources)
  foreach(module ${modules})
    get_property(group GLOBAL PROPERTY CRANKSET_TOOLKIT_GROUP_${module})
    get_property(deps GLOBAL PROPERTY CRANKSET_TOOLKIT_DEPENDS_${module})
    get_property(pure GLOBAL PROPERTY CRANKSET_TOOLKIT_PURE_${module})
    set(layer ${CRANKSET_TOOLKIT_LAYER_${group}})
    foreach(dep ${deps})
      if(dep MATCHES "^toolkit_(.+)$")
        set(other ${CMAKE_MATCH_1})
        if(NOT other IN_LIST modules)
          message(FATAL_ERROR "toolkit_${module} depends on ${dep}, which is no toolkit module")
        endif()
        get_property(other_group GLOBAL PROPERTY CRANKSET_TOOLKIT_GROUP_${other})
        get_property(other_pure GLOBAL PROPERTY CRANKSET_TOOLKIT_PURE_${other})
        if(CRANKSET_TOOLKIT_LAYER_${other_group} GREATER layer)
          message(FATAL_ERROR "toolkit_${module} (group ${group}) may not depend on ${dep} (group ${other_group}): "
                              "a module depends only on its own layer or a lower one "
                              "(foundation and jobs, then geometry, then input, ui and behaviours)")
        endif()
        if(pure AND NOT other_pure)
          message(FATAL_ERROR "toolkit_${module} is pure and may not depend on ${dep}, which is not")
        endif()
      elseif(dep MATCHES "^engine_")
        if(pure AND NOT dep MATCHES "^engine_(core|math)$")
          message(FATAL_ERROR "toolkit_${module} is pure and may not depend on ${dep} (only engine_core, engine_math)")
        endif()
      else()
        message(FATAL_ERROR "toolkit_${module} depends on ${dep}: toolkit modules depend only on engine_* and "
                            "toolkit_* targets")
      endif()
    endforeach()

    get_property(header GLOBAL PROPERTY CRANKSET_TOOLKIT_HEADER_${module})
    set(source ${CMAKE_BINARY_DIR}/toolkit_header_check/${module}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT
"// Generated: ${header} compiles on its own and pulls in no SDL, GL, Bullet or JSON header.
#include \"${header}\"
#if defined(SDL_h_) || defined(_SDL_H)
#error \"${header} includes SDL\"
#endif
#if defined(__gl_h_) || defined(__GL_H__) || defined(__gl3_h_) || defined(EPOXY_GL_H) || defined(__epoxy_gl_h__)
#error \"${header} includes GL\"
#endif
#if defined(BT_SCALAR_H) || defined(BT_VECTOR3_H)
#error \"${header} includes Bullet\"
#endif
#if defined(INCLUDE_NLOHMANN_JSON_HPP_)
#error \"${header} includes the JSON library: declare stored fields with engine/serialize/stored.h\"
#endif
")
    list(APPEND check_sources ${source})
  endforeach()
  if(check_sources)
    add_library(toolkit_header_check OBJECT ${check_sources})
    # engine_core brings only the project root, glm, fmt and nlohmann_json include paths.
    target_link_libraries(toolkit_header_check PRIVATE engine_core)
    crankset_warnings(toolkit_header_check)
  endif()
endfunction()

# crankset_example(<name> SOURCES ... [LIBS ...]): the gallery program example_<name> on the shared
# harness, and its CTest smoke case (a few offscreen frames; the PNG must exist and not be flat).
function(crankset_example name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(example_${name} ${ARG_SOURCES})
  target_link_libraries(example_${name} PRIVATE example_harness ${ARG_LIBS})
  set_target_properties(example_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/examples)
  crankset_warnings(example_${name})
  if(CRANKSET_BUILD_TESTS)
    add_test(NAME example_${name}_smoke
             COMMAND ${CMAKE_COMMAND} -DEXAMPLE=$<TARGET_FILE:example_${name}>
                     -DCHECK=$<TARGET_FILE:example_png_check> -DPNG=${CMAKE_BINARY_DIR}/example-shots/${name}.png
                     -P ${PROJECT_SOURCE_DIR}/examples/harness/smoke.cmake)
    set_tests_properties(example_${name}_smoke PROPERTIES TIMEOUT 120 ENVIRONMENT
      "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data")
    # The built scene stores as hierarchy documents and loads back the same.
    add_test(NAME example_${name}_round_trip COMMAND example_${name} --headless --frames 1 --round-trip)
    set_tests_properties(example_${name}_round_trip PROPERTIES TIMEOUT 120 ENVIRONMENT
      "SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data")
  endif()
endfunction()
