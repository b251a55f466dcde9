add_executable(net_bench ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp)
target_compile_options(net_bench PRIVATE ${QV_WARNINGS})
find_package(CURL REQUIRED)
target_link_libraries(net_bench PRIVATE platform qv_sandbox_fixture CURL::libcurl benchmark::benchmark)
