# cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=... -P ConfigureTwice.cmake
# Configures the project twice into a fresh folder and fails when any line
# that makes up a compile or link command differs between the two.

function(configure pass)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH_DIR} -G ${GENERATOR}
            -DCMAKE_BUILD_TYPE=RelWithDebInfo
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure ${pass} failed:\n${output}")
  endif()
endfunction()

# The per-edge variables of build.ninja that enter a command, in file order,
# each with the edge it belongs to.
function(command_lines out)
  file(STRINGS ${SCRATCH_DIR}/build.ninja lines)
  set(kept)
  set(edge "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^build ([^:]*):")
      set(edge "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  (DEFINES|FLAGS|INCLUDES|LINK_FLAGS|LINK_LIBRARIES|LINK_PATH) = ")
      list(APPEND kept "${edge} ${line}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH_DIR})
configure(first)
command_lines(first)
configure(second)
command_lines(second)
file(REMOVE_RECURSE ${SCRATCH_DIR})

list(LENGTH first count)
if(count EQUAL 0)
  message(FATAL_ERROR "no command lines found in build.ninja")
endif()
if(NOT first STREQUAL second)
  foreach(a b IN ZIP_LISTS first second)
    if(NOT a STREQUAL b)
      message(FATAL_ERROR "a second configure changed a command line:\n  first:  ${a}\n  second: ${b}")
    endif()
  endforeach()
endif()
message(STATUS "${count} command lines are the same after a second configure")
