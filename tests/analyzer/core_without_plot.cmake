# Fails when a source of the analyzer's core reaches a header of the window
# platform (plot/), directly or through another header. The source tree is
# on every target's include path, so such an include would compile and, as
# long as no plot/ symbol is used, link; only this check would notice.
#
#   cmake -DCXX=<compiler> -DROOT=<source tree> -DSOURCES=<a.cpp,b.cpp,...> -P core_without_plot.cmake
string(REPLACE "," ";" sources "${SOURCES}")
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources given")
endif()
foreach(source ${sources})
  execute_process(
    COMMAND ${CXX} -std=c++20 -I${ROOT} -MM ${ROOT}/analyzer/${source}
    OUTPUT_VARIABLE deps ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "analyzer/${source}: the dependency scan failed:\n${err}")
  endif()
  string(REGEX MATCHALL "${ROOT}/plot/[^ \\\n]+" plot "${deps}")
  if(plot)
    list(JOIN plot ", " shown)
    message(FATAL_ERROR "analyzer/${source} reaches the window platform: ${shown}")
  endif()
endforeach()
message(STATUS "${count} sources of the analyzer's core reach no plot/ header")
