# Whole payments through the plugin over loopback HTTPS beside the bare cost of the same
# round trips with libcurl alone, in the same run.
add_executable(flow_bench ${CMAKE_CURRENT_LIST_DIR}/flow_bench.cpp)
target_compile_options(flow_bench PRIVATE ${QV_WARNINGS})
find_package(CURL REQUIRED)
target_link_libraries(flow_bench PRIVATE qv_scenario_run qv_payment_server qv_sandbox_fixture CURL::libcurl
  benchmark::benchmark)
