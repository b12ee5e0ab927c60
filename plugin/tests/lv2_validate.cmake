# Runs lv2_validate (lv2-dev, with sord_validate) on every Turtle file of the built bundle;
# fails on any error it reports. cmake -DVALIDATE=... -DBUNDLE=... -P lv2_validate.cmake
file(GLOB ttl_files ${BUNDLE}/*.ttl)
if(NOT ttl_files)
  message(FATAL_ERROR "no Turtle files in ${BUNDLE}")
endif()
execute_process(COMMAND ${VALIDATE} ${ttl_files} RESULT_VARIABLE result
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0 OR NOT "${out}${err}" MATCHES "Found 0 errors")
  message(FATAL_ERROR "lv2_validate found errors in ${BUNDLE}")
endif()
