# Engine modules and their layers.
#
# An engine module lives in engine/<module>/ and builds engine_<module> (a back end that only what
# opens a window links, such as engine_render_gl, is a library of its module's folder). The
# libraries form layers; one may link engine libraries of a lower layer only, so the engine has
# no cycle and no module reaches up:
#   layer 0: math
#   layer 1: core
#   layer 2: serialize, input, jobs, prefs, tween
#   layer 3: render, animation (stored fields), nav (bakes its tiles on jobs)
#   layer 4: physics (render's meshes and particles), ui (render, input), audio (the listener's
#            camera), render_gl (render's GL back end), prefs_kill_trial
#   layer 5: picking (physics, input, render), platform (input, render_gl), sdk, vscript and
#            tween_ui (ui)
#   layer 6: authoring (serialize, vscript: edits, documents that reload)
#   layer 7: authoring_panels (authoring, platform: the overlay's inspector and graph editor)
# crankset_library records every engine_* library; crankset_engine_check_layers (at the end of
# engine/CMakeLists.txt) checks what each links, and a broken rule stops the configure with a
# message naming both libraries. A new module gets its line here.

set(CRANKSET_ENGINE_LAYER_engine_math 0)
set(CRANKSET_ENGINE_LAYER_engine_core 1)
foreach(lib serialize input jobs prefs tween)
  set(CRANKSET_ENGINE_LAYER_engine_${lib} 2)
endforeach()
foreach(lib render animation nav)
  set(CRANKSET_ENGINE_LAYER_engine_${lib} 3)
endforeach()
foreach(lib physics ui audio render_gl prefs_kill_trial)
  set(CRANKSET_ENGINE_LAYER_engine_${lib} 4)
endforeach()
foreach(lib picking platform sdk vscript tween_ui)
  set(CRANKSET_ENGINE_LAYER_engine_${lib} 5)
endforeach()
set(CRANKSET_ENGINE_LAYER_engine_authoring 6)
set(CRANKSET_ENGINE_LAYER_engine_authoring_panels 7)

# Checks every engine library's links (PUBLIC and PRIVATE, also those added after
# crankset_library) against the layers: engine libraries of a lower layer and outside
# libraries; never the toolkit, the game or the app.
function(crankset_engine_check_layers)
  get_property(libraries GLOBAL PROPERTY CRANKSET_ENGINE_LIBRARIES)
  foreach(lib ${libraries})
    if(NOT DEFINED CRANKSET_ENGINE_LAYER_${lib})
      message(FATAL_ERROR "${lib}: give it a layer in cmake/CranksetEngine.cmake")
    endif()
    set(layer ${CRANKSET_ENGINE_LAYER_${lib}})
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(NOT deps)
      set(deps)
    endif()
    foreach(dep ${deps})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(dep MATCHES "^engine_")
        if(NOT DEFINED CRANKSET_ENGINE_LAYER_${dep})
          message(FATAL_ERROR "${lib} links ${dep}, which has no layer in cmake/CranksetEngine.cmake")
        endif()
        if(NOT CRANKSET_ENGINE_LAYER_${dep} LESS layer)
          message(FATAL_ERROR "${lib} (layer ${layer}) may not link ${dep} (layer ${CRANKSET_ENGINE_LAYER_${dep}}): "
                              "an engine library links only libraries of a lower layer (cmake/CranksetEngine.cmake)")
        endif()
      elseif(dep MATCHES "^(toolkit_|game_|crankset_app|example_)")
        message(FATAL_ERROR "${lib} links ${dep}: the engine stands below the toolkit, the game and the app")
      endif()
    endforeach()
  endforeach()
endfunction()
