# The installed package: libraries, public headers, the CMake package (find_package(Crankset))
# and one pkg-config file per library. crankset_library() registers every library it installs;
# crankset_package() (the last line of the top CMakeLists.txt) writes the rest once every
# library is known.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(CranksetExternal)

set(CRANKSET_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Crankset)
set(CRANKSET_INSTALL_PCDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

function(crankset_install_library name)
  # Installed next to other libraries: a name of the project's own (libcrankset_engine_core.a).
  set_target_properties(${name} PROPERTIES OUTPUT_NAME crankset_${name})
  install(TARGETS ${name} EXPORT CranksetTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  set_property(GLOBAL APPEND PROPERTY CRANKSET_INSTALLED_LIBRARIES ${name})
endfunction()

# Writes what find_package(Crankset) and pkg-config read.
function(crankset_package)
  get_property(libraries GLOBAL PROPERTY CRANKSET_INSTALLED_LIBRARIES)
  set(components "")
  set(header_dirs "")
  foreach(name ${libraries})
    get_target_property(links ${name} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    set(own "")
    set(outside "")
    set(pc_requires "")
    set(pc_libs "")
    set(pc_cflags "")
    foreach(link ${links})
      if(link IN_LIST libraries)
        list(APPEND own ${link})
        string(REPLACE "_" "-" pc_name "crankset-${link}")
        list(APPEND pc_requires ${pc_name})
      elseif(TARGET ${link})
        string(MAKE_C_IDENTIFIER "${link}" id)
        if(NOT DEFINED CRANKSET_EXTERNAL_FIND_${id})
          message(FATAL_ERROR "${name} links ${link}: add it to cmake/CranksetExternal.cmake, or keep "
                              "${name} out of the package (crankset_library(... NO_INSTALL))")
        endif()
        list(APPEND outside ${link})
        if(CRANKSET_EXTERNAL_PC_${id})
          list(APPEND pc_requires ${CRANKSET_EXTERNAL_PC_${id}})
        elseif(link STREQUAL "Recast::Recast")
          get_target_property(recast_include Recast::Recast INTERFACE_INCLUDE_DIRECTORIES)
          list(APPEND pc_cflags "-I${recast_include}")
          list(APPEND pc_libs -lDetourCrowd -lDetour -lRecast)
        endif()
      else()
        message(FATAL_ERROR "${name} links ${link}, which the package cannot name (no target)")
      endif()
    endforeach()
    string(APPEND components "set(Crankset_${name}_OWN \"${own}\")\nset(Crankset_${name}_OUTSIDE \"${outside}\")\n")

    # pkg-config: the libraries are static, so everything they link is in Requires and Libs.
    get_target_property(dir ${name} SOURCE_DIR)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${dir})
    list(JOIN pc_requires ", " pc_requires)
    list(JOIN pc_libs " " pc_libs)
    list(JOIN pc_cflags " " pc_cflags)
    file(RELATIVE_PATH up ${CMAKE_INSTALL_PREFIX}/${CRANKSET_INSTALL_PCDIR} ${CMAKE_INSTALL_PREFIX})
    string(REPLACE "_" "-" pc_name "crankset-${name}")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/pkgconfig/${pc_name}.pc CONTENT
"prefix=\${pcfiledir}/${up}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/crankset

Name: ${pc_name}
Description: Crankset ${name} (${where}/)
Version: ${PROJECT_VERSION}
Requires: ${pc_requires}
Cflags: -I\${includedir} -std=c++20 ${pc_cflags}
Libs: -L\${libdir} -lcrankset_${name} ${pc_libs}
")
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc_name}.pc DESTINATION ${CRANKSET_INSTALL_PCDIR} COMPONENT dev)
    list(APPEND header_dirs ${dir})
  endforeach()

  # Public headers: the .h files of each library's own folder, at the path the code includes them by.
  list(REMOVE_DUPLICATES header_dirs)
  foreach(dir ${header_dirs})
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${dir})
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/crankset/${where} COMPONENT dev)
  endforeach()

  file(WRITE ${CMAKE_BINARY_DIR}/package/CranksetComponents.cmake
       "# Generated: each library's own libraries and outside libraries.\nset(Crankset_LIBRARIES \"${libraries}\")\n${components}")
  install(EXPORT CranksetTargets NAMESPACE Crankset:: DESTINATION ${CRANKSET_INSTALL_CMAKEDIR} COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CranksetConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/package/CranksetConfig.cmake
                                INSTALL_DESTINATION ${CRANKSET_INSTALL_CMAKEDIR} NO_SET_AND_CHECK_MACRO)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/CranksetConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/CranksetConfig.cmake ${CMAKE_BINARY_DIR}/package/CranksetConfigVersion.cmake
                ${CMAKE_BINARY_DIR}/package/CranksetComponents.cmake ${PROJECT_SOURCE_DIR}/cmake/CranksetExternal.cmake
          DESTINATION ${CRANKSET_INSTALL_CMAKEDIR} COMPONENT dev)
endfunction()
