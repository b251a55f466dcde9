pkg_check_modules(LIBPLIST REQUIRED IMPORTED_TARGET libplist-2.0)
list(APPEND QV_PLATFORM_SOURCES
  storage/files.cpp
  storage/sandbox.cpp
  storage/property_list.cpp
  storage/user_defaults.cpp)
list(APPEND QV_PLATFORM_DEPS PkgConfig::LIBPLIST)
