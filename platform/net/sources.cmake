list(APPEND QV_PLATFORM_SOURCES
  net/url.cpp
  net/host_map.cpp
  net/trust.cpp
  net/url_connection.cpp
  net/connection_pool.cpp
  net/transfer_threads.cpp
  net/transfer.cpp
  net/response_head.cpp
  net/fetch.cpp)
find_package(CURL REQUIRED)
list(APPEND QV_PLATFORM_DEPS CURL::libcurl OpenSSL::SSL)
