# Shared build helpers: warnings, sanitizers, libraries and labelled tests.
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

set(QV_WARNINGS -Wall -Wextra -Werror)

# Sanitized builds: QV_SANITIZE builds everything with ASan and UBSan. QV_FUZZ (clang)
# adds libFuzzer's coverage counters on top, so one build serves both the sanitized suite
# and the fuzz targets: the tests link without the fuzzer driver, only the targets under
# fuzz/ link it.
if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang (CXX=clang++)")
  endif()
  set(QV_SANITIZE ON)
  # Line tables are all that sanitizer reports and fuzz findings need to name source lines,
  # and -O1 is enough for them: together they halve the compile time of this build.
  add_compile_options(-fsanitize=fuzzer-no-link -O1 -gline-tables-only)
  # The warning policy is enforced by the g++ build; clang's extra warnings stay warnings
  # here so neither the sanitized suite nor a fuzz run is lost to them.
  list(REMOVE_ITEM QV_WARNINGS -Werror)
endif()

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow warnings see through the sanitizers' instrumentation and report false
  # positives there; the plain build keeps them as errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND QV_WARNINGS -Wno-maybe-uninitialized -Wno-stringop-overflow)
  endif()
endif()

# ThreadSanitizer build (QV_TSAN, by hand): races between the kit's threads (the payment
# control's walk, the transfer threads, the script thread). It cannot share a build with
# AddressSanitizer. Reports of third-party start-up code the suite cannot mend are
# suppressed in testing/tsan.supp, each with its reason; ctest runs every test with it.
if(QV_TSAN)
  if(QV_SANITIZE)
    message(FATAL_ERROR "QV_TSAN and QV_SANITIZE are separate builds")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns that atomic_thread_fence is not instrumented; the kit uses none.
    list(APPEND QV_WARNINGS -Wno-tsan -Wno-maybe-uninitialized -Wno-stringop-overflow)
  endif()
endif()

# Precompiled headers: nearly every file parses the JSON library and the standard
# containers, and every test the test framework, which is about a third of a file's
# compile time. A build without a compiler cache (a fresh machine, CI) compiles them once
# for the libraries and once for the tests; with a compiler cache (which cannot cache
# files that use a precompiled header) they stay off.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(qv_pch_default OFF)
else()
  set(qv_pch_default ON)
endif()
option(QV_PCH "Precompile the common headers of libraries and tests" ${qv_pch_default})

if(QV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports some string concatenations inlined from the precompiled standard
  # headers as out of bounds (a known false positive of its flow analysis); the warning
  # is still printed, it just does not stop the build.
  list(APPEND QV_WARNINGS -Wno-error=array-bounds)
endif()
# Test code is compiled at -O1 in optimised builds: it runs in a blink either way, and the
# test files, large and full of framework templates, are the better part of the compile
# time. The libraries under test keep the build's own level.
set(QV_TEST_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O1>)

# lld links the large test programs in a fraction of the time of the default linker.
find_program(QV_LLD ld.lld)
if(QV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(QV_PCH_HEADERS <nlohmann/json.hpp> <functional> <map> <memory> <optional> <string> <string_view> <vector>)
if(QV_PCH)
  file(WRITE "${PROJECT_BINARY_DIR}/generated/qv_pch.cpp" "// The host of a precompiled header.\n")
  add_library(qv_pch_library OBJECT "${PROJECT_BINARY_DIR}/generated/qv_pch.cpp")
  target_compile_options(qv_pch_library PRIVATE ${QV_WARNINGS})
  target_link_libraries(qv_pch_library PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(qv_pch_library PRIVATE ${QV_PCH_HEADERS})
  add_library(qv_pch_test OBJECT "${PROJECT_BINARY_DIR}/generated/qv_pch.cpp")
  target_compile_options(qv_pch_test PRIVATE ${QV_WARNINGS} ${QV_TEST_OPTIONS})
  target_link_libraries(qv_pch_test PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
  target_precompile_headers(qv_pch_test PRIVATE ${QV_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endif()

# Unity builds of the libraries: their files are compiled eight to a batch, so the headers
# and templates they share are compiled once per batch instead of once per file, which
# more than halves a library's compile time. Names at file scope must then differ between
# the files of one library; a library whose files share such names says NO_UNITY.
option(QV_UNITY "Compile the libraries' files in batches" ON)

# qv_library(name SOURCES ... [DEPS ...]): one static library per folder of the layout.
function(qv_library name)
  cmake_parse_arguments(ARG "NO_UNITY" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # The installed package gives its own include folder instead (cmake/package.cmake).
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(QV_PCH)
    target_precompile_headers(${name} REUSE_FROM qv_pch_library)
  endif()
  if(QV_UNITY AND NOT ARG_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # One file's internal types seen from the batch it is compiled in, which is fine.
      target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  endif()
endfunction()

# qv_test(name LABELS area [e2e] SOURCES ... [DEPS ...] [TIMEOUT seconds] [RUN_SERIAL]): a
# GoogleTest binary whose cases are registered one by one with CTest, each carrying all the
# given labels and the time-out (120 s by default). RUN_SERIAL runs its cases with nothing
# beside them, for cases that keep real time against the product's own deadlines.
function(qv_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "LABELS;SOURCES;DEPS" ${ARGN})
  if(NOT ARG_LABELS)
    message(FATAL_ERROR "qv_test(${name}) needs LABELS")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${QV_WARNINGS} ${QV_TEST_OPTIONS})
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock qv_test_main)
  if(QV_PCH)
    target_precompile_headers(${name} REUSE_FROM qv_pch_test)
  endif()
  # gtest_discover_tests flattens its PROPERTIES into one list, so a list-valued LABELS
  # loses all but its first entry and swallows what follows. The properties are set
  # instead by a script that CTest reads after the discovered cases, over their list.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS)
  set(serial "")
  if(ARG_RUN_SERIAL)
    set(serial " RUN_SERIAL ON")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT}${serial})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
include(GoogleTest)
