# Many whole payments of every scenario file in one process: what the process holds per
# payment after a warm-up, threads and descriptors before and after.
add_executable(soak_bench ${CMAKE_CURRENT_LIST_DIR}/soak_bench.cpp)
target_compile_options(soak_bench PRIVATE ${QV_WARNINGS})
target_link_libraries(soak_bench PRIVATE qv_scenario_run qv_payment_server benchmark::benchmark)
