# Run by CTest as the test qv_test_properties:
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build folder> -P check_test_properties.cmake
# Fails when a registered test lacks labels or a time-out, or when `ctest -L e2e`
# selects nothing (the socket tests would then silently drop out of `ctest -L e2e`).
foreach(var CTEST BUILD_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "check_test_properties: ${var} is not set")
  endif()
endforeach()

# Prints the number of tests that `ctest -N <selection>` selects into `out`.
function(selected_count out)
  execute_process(COMMAND "${CTEST}" -N ${ARGN}
    WORKING_DIRECTORY "${BUILD_DIR}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT listing MATCHES "Total Tests: ([0-9]+)")
    message(FATAL_ERROR "ctest -N ${ARGN} failed (${rc}):\n${listing}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

selected_count(total)
selected_count(e2e -L e2e)
# -LE . keeps exactly the tests that carry no label at all.
selected_count(unlabelled -LE .)
# Stand-ins that CTest registers for test binaries that are missing.
selected_count(unbuilt -R "_NOT_BUILT$")

execute_process(COMMAND "${CTEST}" --show-only=json-v1
  WORKING_DIRECTORY "${BUILD_DIR}" OUTPUT_VARIABLE json RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest --show-only=json-v1 failed (${rc})")
endif()
string(JSON listed LENGTH "${json}" tests)
# Property names appear only inside the properties of a test, one TIMEOUT per test at most.
string(REGEX MATCHALL "\"name\" : \"TIMEOUT\"" timeouts "${json}")
list(LENGTH timeouts timed)

message(STATUS "${total} tests, ${e2e} labelled e2e, ${unlabelled} without labels, ${timed} with a time-out")
set(faults)
if(NOT listed EQUAL total)
  list(APPEND faults "the JSON listing holds ${listed} tests, ctest -N ${total}")
endif()
if(e2e EQUAL 0)
  list(APPEND faults "ctest -L e2e selects no test")
endif()
if(NOT unlabelled EQUAL 0)
  list(APPEND faults "${unlabelled} tests carry no label (ctest -N -LE .)")
endif()
if(NOT timed EQUAL total)
  math(EXPR untimed "${total} - ${timed}")
  list(APPEND faults "${untimed} tests carry no TIMEOUT (ctest --show-only=json-v1)")
endif()
if(faults)
  if(unbuilt GREATER 0)
    list(APPEND faults "(${unbuilt} test binaries are not built: build all targets first)")
  endif()
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "test registration is broken:\n  ${text}")
endif()
