# The demo host road runs QVPayDemo's own screens, which are linked with the demo build of
# the payment control; the other roads use the full build. The two builds define the same
# classes, so this road is a program of its own on the same road runner.
qv_library(qv_demo_peers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/demo_host/demo_peers.cpp
  DEPS qv_config_server qv_payment_app qv_cashier_site qv_merchant_sim qv_payment_server)
add_executable(qvpay_demo_road ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures.cpp ${CMAKE_CURRENT_SOURCE_DIR}/demo_host/demo_host_road.cpp)
target_link_libraries(qvpay_demo_road PRIVATE qvpay_demo_app platform_render qv_demo_peers qv_scenario_run platform_ui_testing)
target_compile_options(qvpay_demo_road PRIVATE ${QV_WARNINGS})
# QVPayDemo in a window on the desktop against the peers of the demo road, to pay by hand
# (./run demo window).
add_executable(qvpay_demo_by_hand ${CMAKE_CURRENT_SOURCE_DIR}/demo_host/demo_by_hand_window.cpp)
target_link_libraries(qvpay_demo_by_hand PRIVATE qvpay_demo_window qvpay_demo_app qv_demo_peers)
target_compile_options(qvpay_demo_by_hand PRIVATE ${QV_WARNINGS})
