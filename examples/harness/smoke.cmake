# Smoke test of one example: a few offscreen frames, then the picture must exist and not be flat.
#   cmake -DEXAMPLE=exe -DCHECK=png_check -DPNG=out.png -P smoke.cmake
file(REMOVE ${PNG})
# A screenshot goes into the folder named and makes none.
get_filename_component(shots ${PNG} DIRECTORY)
file(MAKE_DIRECTORY ${shots})
execute_process(COMMAND ${EXAMPLE} --headless --frames 20 --screenshot ${PNG} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXAMPLE} exited with ${rc}")
endif()
execute_process(COMMAND ${CHECK} ${PNG} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PNG} is missing or flat")
endif()
