# Run by CTest as the test qv_layers_check_test:
#   cmake -DWORK_DIR=<an empty folder of the build> -P check_layers_test.cmake
# Builds a small tree in WORK_DIR, one file for each way an include can keep or break the
# layers, and fails unless the check finds exactly the faults listed here.
cmake_minimum_required(VERSION 3.25)
if(NOT WORK_DIR)
  message(FATAL_ERROR "check_layers_test: WORK_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
file(REMOVE_RECURSE "${WORK_DIR}")

# file | its include lines ("|" between them) | the faults expected ("|" between them)
set(cases
  "plugin/screens/ok.cpp|#include \"plugin/views/a.hpp\"|#include \"platform/ui/view.hpp\"|#include <nlohmann/json.hpp>"
  "paycontrol/ok.cpp|#include \"paycontrol/support/a.hpp\"|#include \"plugin/protocol/a.hpp\"|#include \"plugin/gate/a.hpp\""
  "crypto/rsa_test.cpp|#include \"testing/support/test_hooks.hpp\"|#include \"deploy/a.hpp\""
  "plugin/views/up.cpp|#include \"plugin/screens/a.hpp\""
  "crypto/peer.cpp|#include \"testing/support/test_hooks.hpp\""
  "plugin/protocol/a_test_support.hpp|#include \"demo/a.hpp\"|#include \"testing/payer/a.hpp\""
  "paycontrol/support/up.cpp|#include \"paycontrol/qv_build.hpp\""
  "platform/ui/draws.cpp|#include \"platform/render/canvas.hpp\""
  "platform/net/odd.hpp|  #  include <testing/fixture/a.hpp>"
  "plugin/entry/a_test.cpp|#include \"plugin/screens/a.hpp\"|#include \"bench/a.hpp\"|#include \"fuzz/a.hpp\""
  "plugin/newfolder/a.cpp|#include \"platform/ui/view.hpp\""
  "plugin/gate/a.cpp|#include \"plugin/nowhere/a.hpp\"|#include \"plugin/protocol/a.hpp\"")
set(expected
  "crypto/peer.cpp: includes testing/support/test_hooks.hpp (testing/ is above the product)"
  "paycontrol/support/up.cpp: includes paycontrol/qv_build.hpp (paycontrol is above paycontrol/support)"
  "platform/net/odd.hpp: includes testing/fixture/a.hpp (testing/ is above the product)"
  "platform/ui/draws.cpp: includes platform/render/canvas.hpp (platform/render is above platform)"
  "plugin/entry/a_test.cpp: includes bench/a.hpp (bench/ is above the product)"
  "plugin/entry/a_test.cpp: includes fuzz/a.hpp (fuzz/ is above the product)"
  "plugin/gate/a.cpp: includes plugin/nowhere/a.hpp (in no known layer)"
  "plugin/gate/a.cpp: includes plugin/protocol/a.hpp (plugin/protocol is above plugin/gate)"
  "plugin/newfolder/a.cpp: lies in no known layer (add its folder to QV_LAYERS)"
  "plugin/protocol/a_test_support.hpp: includes demo/a.hpp (demo/ is above the product)"
  "plugin/views/up.cpp: includes plugin/screens/a.hpp (plugin/screens is above plugin/views)")

foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts file)
  list(JOIN parts "\n" body)
  file(WRITE "${WORK_DIR}/${file}" "// fixture\n${body}\n")
endforeach()
# Files outside the product folders are not the check's business.
file(WRITE "${WORK_DIR}/testing/peer.cpp" "#include \"demo/a.hpp\"\n")

qv_layer_faults("${WORK_DIR}" found)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  list(JOIN missing "\n  " missingText)
  list(JOIN extra "\n  " extraText)
  message(FATAL_ERROR "the layer check is wrong on its fixture tree\nnot found:\n  ${missingText}\nfound but not a fault:\n  ${extraText}")
endif()
list(LENGTH found count)
message(STATUS "the layer check finds the ${count} faults of its fixture tree and no other")
