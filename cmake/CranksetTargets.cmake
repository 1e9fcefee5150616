# Helpers that every folder's CMakeLists.txt uses, so our own targets share one set of flags.
include(CranksetPackage)

function(crankset_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CRANKSET_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC before 13 reports a false -Wrestrict inside std::char_traits when a short literal is
    # assigned to a std::string at -O3 (GCC bug 105329): still shown, but not an error there.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
endfunction()

# crankset_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [NO_INSTALL])
# The engine's and the toolkit's libraries (engine_*, toolkit_*) and the examples' harness are
# installed with their public headers (the .h files of the library's own folder; subfolders hold
# back ends) and exported as Crankset::<name> (see cmake/CranksetPackage.cmake); NO_INSTALL keeps
# a helper of the tests out of the package.
function(crankset_library name)
  cmake_parse_arguments(ARG "NO_INSTALL" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/crankset>)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  crankset_warnings(${name})
  if(name MATCHES "^engine_")  # its layer is checked by crankset_engine_check_layers
    set_property(GLOBAL APPEND PROPERTY CRANKSET_ENGINE_LIBRARIES ${name})
  endif()
  if(NOT ARG_NO_INSTALL AND name MATCHES "^(engine_|toolkit_|example_harness$)")
    crankset_install_library(${name})
  endif()
endfunction()

# crankset_test(name SOURCES ... LIBS ...): one GoogleTest executable, its cases registered with CTest.
function(crankset_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  crankset_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # The environment of every case. gtest_discover_tests(PROPERTIES ENVIRONMENT ...) keeps only
  # the first entry of a list, so a script CTest reads after the discovered cases sets it.
  set(env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null")
  list(APPEND env "CRANKSET_SOURCE_DIR=${PROJECT_SOURCE_DIR};XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# crankset_bench(name SOURCES ... LIBS ...): one Google Benchmark executable.
function(crankset_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  crankset_warnings(${name})
endfunction()
