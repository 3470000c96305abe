# Fails when a test of the build has none of the labels README's "Test it" names
# (cmake -DCTEST=ctest -DBUILD=build-dir -P check_labels.cmake): ctest -L unit would
# leave it out, and nobody could tell what it needs.
execute_process(COMMAND ${CTEST} -N -LE "^(unit|x11|cups|root|slow)$"
                WORKING_DIRECTORY ${BUILD} OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status}):\n${listed}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" unlabelled "${listed}")
# A test program not built (yet) stands as <program>_NOT_BUILT, which fails when run.
list(FILTER unlabelled EXCLUDE REGEX "_NOT_BUILT$")
if(unlabelled)
  list(JOIN unlabelled "\n  " unlabelled)
  message(FATAL_ERROR "tests without a label (unit, x11, cups, root or slow):\n  ${unlabelled}")
endif()
message(STATUS "every test has a label")
