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
  # The platform's folders are layers too: the views lie below the application object that
  # holds their window, even for their tests; the web view lies above both.
  "platform/ui/up.hpp|#include \"platform/app/application.hpp\"|#include \"platform/foundation/geometry.hpp\""
  "platform/ui/alert_test.cpp|#include \"platform/app/application.hpp\"|#include \"platform/ui/testing/ui_test_helpers.hpp\""
  "platform/foundation/up.cpp|#include \"platform/net/url.hpp\""
  "platform/web/ok.cpp|#include \"platform/app/application.hpp\"|#include \"platform/ui/view.hpp\"|#include \"platform/net/url.hpp\""
  # The platform's test helpers are for tests: the product counts nothing for them.
  "platform/net/url_connection.cpp|#include \"platform/net/testing/connection_ends.hpp\""
  "platform/net/url_connection_test.cpp|#include \"platform/net/testing/connection_ends.hpp\"|#include \"platform/web/testing/test_page_host.hpp\""
  "plugin/entry/a_test.cpp|#include \"plugin/screens/a.hpp\"|#include \"bench/a.hpp\"|#include \"fuzz/a.hpp\""
  "plugin/newfolder/a.cpp|#include \"platform/ui/view.hpp\""
  "plugin/gate/a.cpp|#include \"plugin/nowhere/a.hpp\"|#include \"plugin/protocol/a.hpp\""
  # The renderer is a side leaf, below the demo window alone; ranks let this pass.
  "crypto/hex.cpp|#include \"platform/render/canvas.hpp\"|#include \"platform/foundation/bytes.hpp\""
  # A higher layer that the folder's line does not name, which ranks let pass too.
  "paycontrol/qv_dispatch.cpp|#include \"plugin/screens/a.hpp\""
  "plugin/views/keys.cpp|#include \"deploy/generated_profile.hpp\""
  # The demo is checked as the top of the product: it takes no harness, and no UI test
  # helpers, and its window sits above it.
  "demo/ok.cpp|#include \"plugin/entry/a.hpp\"|#include \"paycontrol/a.hpp\"|#include \"paycontrol/support/a.hpp\""
  "demo/demo_scenario_host.hpp|#include \"testing/payer/qv_scenario_run.hpp\""
  "demo/main.cpp|#include \"demo/window/demo_window.hpp\""
  "demo/window/demo_window.cpp|#include \"testing/road/demo_host/demo_peers.hpp\"|#include \"platform/ui/testing/ui_test_helpers.hpp\"|#include \"platform/render/render.hpp\"|#include \"demo/app_delegate.hpp\""
  "demo/window/demo_window_test.cpp|#include \"testing/road/demo_host/demo_peers.hpp\"|#include \"platform/ui/testing/ui_test_helpers.hpp\""
  "platform/render/testing/picture_dump.cpp|#include \"platform/render/render.hpp\""
  # The harness may include the product, but not another harness folder's files.
  "testing/peer.cpp|#include \"demo/a.hpp\"|#include \"demo/window/a.hpp\"|#include \"fuzz/a.hpp\""
  "fuzz/target.cpp|#include \"testing/payer/a.hpp\"|#include \"platform/ui/testing/ui_test_helpers.hpp\""
  # A folder of the tree outside every layer.
  "tools/gen.cpp|#include \"platform/a.hpp\"")
set(expected
  "crypto/hex.cpp: includes platform/render/canvas.hpp (crypto may not include platform/render)"
  "crypto/peer.cpp: includes testing/support/test_hooks.hpp (crypto may not include testing)"
  "demo/demo_scenario_host.hpp: includes testing/payer/qv_scenario_run.hpp (demo may not include testing)"
  "demo/main.cpp: includes demo/window/demo_window.hpp (demo may not include demo/window)"
  "demo/window/demo_window.cpp: includes platform/ui/testing/ui_test_helpers.hpp (demo/window may not include platform/ui/testing)"
  "demo/window/demo_window.cpp: includes testing/road/demo_host/demo_peers.hpp (demo/window may not include testing)"
  "paycontrol/qv_dispatch.cpp: includes plugin/screens/a.hpp (paycontrol may not include plugin/screens)"
  "paycontrol/support/up.cpp: includes paycontrol/qv_build.hpp (paycontrol/support may not include paycontrol)"
  "platform/foundation/up.cpp: includes platform/net/url.hpp (platform/foundation may not include platform/net)"
  "platform/net/odd.hpp: includes testing/fixture/a.hpp (platform/net may not include testing)"
  "platform/net/url_connection.cpp: includes platform/net/testing/connection_ends.hpp (platform/net may not include platform/net/testing)"
  "platform/ui/alert_test.cpp: includes platform/app/application.hpp (platform/ui may not include platform/app)"
  "platform/ui/draws.cpp: includes platform/render/canvas.hpp (platform/ui may not include platform/render)"
  "platform/ui/up.hpp: includes platform/app/application.hpp (platform/ui may not include platform/app)"
  "plugin/entry/a_test.cpp: includes bench/a.hpp (plugin/entry may not include bench)"
  "plugin/entry/a_test.cpp: includes fuzz/a.hpp (plugin/entry may not include fuzz)"
  "plugin/gate/a.cpp: includes plugin/nowhere/a.hpp (in no known layer)"
  "plugin/gate/a.cpp: includes plugin/protocol/a.hpp (plugin/gate may not include plugin/protocol)"
  "plugin/newfolder/a.cpp: lies in no known layer (add its folder to QV_LAYERS)"
  "plugin/protocol/a_test_support.hpp: includes demo/a.hpp (plugin/protocol may not include demo)"
  "plugin/views/keys.cpp: includes deploy/generated_profile.hpp (plugin/views may not include deploy)"
  "plugin/views/up.cpp: includes plugin/screens/a.hpp (plugin/views may not include plugin/screens)"
  "testing/peer.cpp: includes fuzz/a.hpp (testing may not include fuzz)"
  "tools/gen.cpp: lies in no known layer (add its folder to QV_LAYERS)")

foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts file)
  list(JOIN parts "\n" body)
  file(WRITE "${WORK_DIR}/${file}" "// fixture\n${body}\n")
endforeach()
# A build folder in the tree is not the check's business, whatever its sources include.
file(WRITE "${WORK_DIR}/build/CMakeCache.txt" "")
file(WRITE "${WORK_DIR}/build/generated/peer.cpp" "#include \"testing/a.hpp\"\n")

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
