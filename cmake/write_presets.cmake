# Writes every factory preset as DIR/NAME.qvnoise with the program itself (cmake -P, run by
# the build), so that the installed files are the bytes compiled into the engine and every
# preset the engine holds has its file.
#   cmake -DCLI=murmelnoise-cli -DDIR=folder -P write_presets.cmake
execute_process(COMMAND "${CLI}" preset --list OUTPUT_VARIABLE names RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CLI} preset --list failed: ${result}")
endif()
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
string(REGEX REPLACE "\n$" "" names "${names}")
string(REPLACE "\n" ";" names "${names}")
foreach(name IN LISTS names)
  execute_process(COMMAND "${CLI}" preset "${name}" "${DIR}/${name}.qvnoise" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CLI} preset ${name} failed: ${result}")
  endif()
endforeach()
