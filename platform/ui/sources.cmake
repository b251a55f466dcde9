list(APPEND QV_PLATFORM_SOURCES
  ui/view.cpp
  ui/layer.cpp
  ui/color.cpp
  ui/transform.cpp
  ui/font.cpp
  ui/image.cpp)
pkg_check_modules(QV_LIBPNG REQUIRED IMPORTED_TARGET libpng)
list(APPEND QV_PLATFORM_DEPS PkgConfig::QV_LIBPNG)
