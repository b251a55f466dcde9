# One client-side request/reply round of the plugin protocol beside the same work on
# OpenSSL's 3DES in the same run.
add_executable(plugin_protocol_bench ${CMAKE_CURRENT_LIST_DIR}/plugin_protocol_bench.cpp)
target_compile_options(plugin_protocol_bench PRIVATE ${QV_WARNINGS})
target_link_libraries(plugin_protocol_bench PRIVATE plugin_protocol qv_payment_server benchmark::benchmark)
