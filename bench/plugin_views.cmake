# The payment form of every element type built, laid out and shown in one run-loop turn.
add_executable(plugin_views_bench ${CMAKE_CURRENT_LIST_DIR}/plugin_views_bench.cpp)
target_compile_options(plugin_views_bench PRIVATE ${QV_WARNINGS})
target_link_libraries(plugin_views_bench PRIVATE plugin_views benchmark::benchmark)
