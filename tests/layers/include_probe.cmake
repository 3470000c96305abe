# Compiles one include probe of tests/layers and checks how it went:
#   cmake -DBUILD_DIR=<build> -DPROBE=<target> -DHEADER=<header> -DEXPECT=found|missing
#         -P include_probe.cmake
# found: the probe compiles. missing: it fails, and because the compiler did not find
# HEADER, not for any other reason.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${PROBE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "found")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROBE} should compile, it did not:\n${output}")
  endif()
elseif(EXPECT STREQUAL "missing")
  if(result EQUAL 0)
    message(FATAL_ERROR "${PROBE} compiled: ${HEADER} is seen from below its library")
  endif()
  string(FIND "${output}" "error: ${HEADER}: No such file or directory" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PROBE} failed, but not for want of ${HEADER}:\n${output}")
  endif()
else()
  message(FATAL_ERROR "EXPECT is found or missing, not '${EXPECT}'")
endif()
message(STATUS "${PROBE}: ${HEADER} ${EXPECT}, as it should be")
