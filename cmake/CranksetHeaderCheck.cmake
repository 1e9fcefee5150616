# header_check: every public header of the engine (engine/<module>/*.h; backend folders are
# private) and of the toolkit (toolkit_<module>'s <module>.h) compiles on its own, and all of them
# compile together in several orders, so no header depends on what happens to come before it
# (a name found through another header's namespace, a missing include). Call once every engine
# and toolkit module is known.
function(crankset_header_check)
  file(GLOB engine_headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/*/*.h)
  if(NOT CRANKSET_BUILD_TOOLKIT)
    list(FILTER engine_headers EXCLUDE REGEX "^engine/nav/")  # not built without the toolkit
  endif()
  get_property(modules GLOBAL PROPERTY CRANKSET_TOOLKIT_MODULES)
  set(toolkit_headers)
  foreach(module ${modules})
    get_property(header GLOBAL PROPERTY CRANKSET_TOOLKIT_HEADER_${module})
    list(APPEND toolkit_headers ${header})
  endforeach()
  list(SORT engine_headers)
  set(all ${engine_headers} ${toolkit_headers})

  set(dir ${CMAKE_BINARY_DIR}/header_check)
  set(sources)
  foreach(header ${engine_headers})  # the toolkit's own check compiles its headers alone
    string(MAKE_C_IDENTIFIER ${header} id)
    file(CONFIGURE OUTPUT ${dir}/alone_${id}.cpp CONTENT "// Generated: ${header} compiles on its own.\n#include \"${header}\"\n")
    list(APPEND sources ${dir}/alone_${id}.cpp)
  endforeach()

  # The orders: as listed (engine first), reversed (toolkit first, the highest layer leading),
  # and interleaved (toolkit and engine headers alternating, the engine's reversed).
  set(forward ${all})
  set(reversed ${all})
  list(REVERSE reversed)
  set(interleaved)
  list(LENGTH engine_headers ne)
  list(LENGTH toolkit_headers nt)
  math(EXPR last "${ne} + ${nt} - 1")
  foreach(i RANGE ${last})
    if(i LESS nt)
      list(GET toolkit_headers ${i} h)
      list(APPEND interleaved ${h})
    endif()
    if(i LESS ne)
      math(EXPR j "${ne} - 1 - ${i}")
      list(GET engine_headers ${j} h)
      list(APPEND interleaved ${h})
    endif()
  endforeach()
  foreach(order forward reversed interleaved)
    set(content "// Generated: every public header, ${order}.\n")
    foreach(header ${${order}})
      string(APPEND content "#include \"${header}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${dir}/together_${order}.cpp CONTENT "${content}")
    list(APPEND sources ${dir}/together_${order}.cpp)
  endforeach()

  add_library(header_check OBJECT ${sources})
  # engine_core brings only the project root, glm, fmt and nlohmann_json include paths.
  target_link_libraries(header_check PRIVATE engine_core)
  crankset_warnings(header_check)
endfunction()
