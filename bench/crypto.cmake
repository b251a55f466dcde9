# Our primitives beside OpenSSL's in the same run; prints ours/OpenSSL time ratios.
add_executable(crypto_bench ${CMAKE_CURRENT_LIST_DIR}/crypto_bench.cpp)
target_compile_options(crypto_bench PRIVATE ${QV_WARNINGS})
target_compile_definitions(crypto_bench PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(crypto_bench PRIVATE crypto OpenSSL::Crypto benchmark::benchmark)
