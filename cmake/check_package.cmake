# Run by CTest as the test qv_package:
#   cmake -DBUILD_DIR=<the kit's build> -DSOURCE_DIR=<the tree> -DCXX=<compiler>
#         -DBUILD_TYPE=<configuration> [-DLAUNCHER=<compiler launcher>] [-DLLD=<ld.lld>]
#         -P check_package.cmake
# Installs the kit into a fresh prefix in a temporary folder outside the tree, checks what
# the prefix holds, copies the small host of testing/package_host/ beside it, configures and
# builds it there with find_package(QVPay) against that prefix alone, and runs both of its
# programs on result URLs, each to the one line it must print. The folder is removed when
# everything passed and kept (its path printed) when something failed.
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR SOURCE_DIR CXX BUILD_TYPE)
  if(NOT ${var})
    message(FATAL_ERROR "check_package: ${var} is not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temp "$ENV{TMPDIR}")
else()
  set(temp /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(work "${temp}/qvpay-package-${suffix}")
set(prefix "${work}/prefix")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

function(fail what)
  message(FATAL_ERROR "check_package: ${what}\n(the folder ${work} is kept)")
endfunction()

# Runs a command in `dir`, failing with its output when it does not succeed.
function(run_step name dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("${name} failed (${rc}):\n${out}")
  endif()
endfunction()

run_step("install" "${work}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --config "${BUILD_TYPE}" --prefix "${prefix}")

# What the prefix must hold: the package files and the libraries of the three targets.
set(required lib/cmake/QVPay/QVPayConfig.cmake lib/cmake/QVPay/QVPayConfigVersion.cmake
  lib/cmake/QVPay/QVPayTargets.cmake)
foreach(library deploy platform crypto paycontrol_support plugin_gate plugin_protocol plugin_views plugin_screens
                plugin_entry paycontrol paycontrol_demo)
  list(APPEND required lib/libqvpay_${library}.a)
endforeach()
foreach(header paycontrol/qv_payment_control.hpp plugin/entry/qv_pay_plugin.hpp
               plugin/protocol/qv_pay_plugin_delegate.hpp platform/app/application.hpp crypto/rsa.hpp)
  list(APPEND required include/${header})
endforeach()
foreach(file ${required})
  if(NOT EXISTS "${prefix}/${file}")
    fail("the prefix lacks ${file}")
  endif()
endforeach()

# What it must not hold: tests and their support, the harness, the renderer, the demo host.
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
foreach(file ${installed})
  if(file MATCHES "_test|(^|/)testing/|render|(^|/)demo/|libqv_|gtest|gmock|openssl_check|test_page_host")
    fail("the prefix holds ${file}, which is not the product's")
  endif()
  # A bare name (libcrypto.a) would shadow a system library for whatever else looks there.
  if(file MATCHES "^lib/lib" AND NOT file MATCHES "^lib/libqvpay_")
    fail("the prefix holds ${file}, an archive without the kit's name")
  endif()
endforeach()

# Every header includes only what the prefix holds of the kit, and no test framework.
qv_layer_tops(tops)
file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/*")
foreach(header ${headers})
  qv_included_paths("${prefix}/include/${header}" includes)
  foreach(included ${includes})
    if(included MATCHES "^(gtest|gmock)/")
      fail("the installed ${header} includes ${included}")
    endif()
    string(REGEX REPLACE "/.*" "" head "${included}")
    if(head IN_LIST tops AND NOT EXISTS "${prefix}/include/${included}")
      fail("the installed ${header} includes ${included}, which the prefix does not hold")
    endif()
  endforeach()
endforeach()

# The host, out of the tree: only the prefix can give it the kit.
file(COPY "${SOURCE_DIR}/testing/package_host/" DESTINATION "${work}/host")
# It builds with no configuration of its own, at the compiler's plain level, which
# compiles its file faster than the kit's level would; it links the kit's configuration.
set(configure ${CMAKE_COMMAND} -S "${work}/host" -B "${work}/host-build" -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
if(LAUNCHER)
  list(APPEND configure -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
if(LLD)
  list(APPEND configure -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
endif()
run_step("configuring the host" "${work}" ${configure})
run_step("building the host" "${work}" ${CMAKE_COMMAND} --build "${work}/host-build" -j 2)

# program | result URL | the output expected ("|" between its lines)
set(cases
  "pay_result_host|packagehost://qvpayresult?code=success&data=%7B%22a%22%3A1%7D|code=success data={\"a\":1}"
  "pay_result_host|packagehost://qvpayresult?code=fail&data=abc|code=fail data=(none)"
  "plugin_result_host|packagehost://qvpayresult?code=cancel|plugin open without the gate: refused|code=cancel data=(none)")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields program url)
  string(REPLACE ";" "\n" expected "${fields}")
  file(REMOVE_RECURSE "${work}/sandbox")
  file(MAKE_DIRECTORY "${work}/sandbox")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QV_SANDBOX_ROOT=${work}/sandbox "${work}/host-build/${program}" "${url}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    fail("${program} ${url}: exit ${rc}, printed\n${out}\n(expected\n${expected})\n${err}")
  endif()
endforeach()

file(REMOVE_RECURSE "${work}")
message(STATUS "check_package: the installed kit builds and runs a host outside the tree")
