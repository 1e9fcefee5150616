# Writes the game's man page (section 6) from `crankset --help`, gzip-compressed for Debian:
#   cmake -DGAME=<crankset> -DOUT=<crankset.6.gz> -P CranksetManPage.cmake
execute_process(COMMAND ${GAME} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
execute_process(COMMAND ${GAME} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed)
  message(FATAL_ERROR "${GAME} --help failed")
endif()
string(REPLACE "-" "\\-" version "${version}")
set(page ".TH CRANKSET 6 \"\" \"${version}\" \"Games\"
.SH NAME
crankset \\- a casual bike\\-racing game played by tapping
.SH SYNOPSIS
.B crankset
[\\fIoptions\\fR]
.SH DESCRIPTION
Tap to pedal, manage your stamina, win prizes, upgrade, buy and spray\\-paint bikes.
The game opens a window; with \\fB\\-\\-headless\\fR it runs the same loop without one, with a fixed
frame time, so a run with the same seed and input repeats exactly.
.SH OPTIONS
")
string(REPLACE "\n" ";" lines "${help}")
foreach(line ${lines})
  # "  --flag ARG           what it does"
  if(line MATCHES "^  (-[^ ]+( [A-Za-z,.]+)?)  +(.*)$")
    set(flag "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_3}")
    string(REPLACE "-" "\\-" flag "${flag}")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "^\\." "\\\\&." text "${text}")
    string(APPEND page ".TP\n.B ${flag}\n${text}\n")
  endif()
endforeach()
string(APPEND page ".SH FILES
.TP
.I $XDG_DATA_HOME/crankset/
The save, paintings, logs and event sinks (\\fI~/.local/share/crankset/\\fR when
XDG_DATA_HOME is not set; \\fB\\-\\-data\\-dir\\fR names another folder).
.SH EXAMPLES
.TP
.B crankset \\-\\-headless \\-\\-autoplay \\-\\-report json
The game plays a whole session by itself and prints a summary of it.
")
get_filename_component(dir "${OUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain "${OUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE gz)
if(gz)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
