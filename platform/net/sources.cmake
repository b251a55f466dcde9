list(APPEND QV_PLATFORM_SOURCES
  net/url.cpp
  net/host_map.cpp
  net/trust.cpp
  net/url_connection.cpp
  net/fetch.cpp)
find_package(CURL REQUIRED)
list(APPEND QV_PLATFORM_DEPS CURL::libcurl OpenSSL::SSL)
