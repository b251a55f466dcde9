list(APPEND QV_PLATFORM_SOURCES
  ui/view.cpp
  ui/layer.cpp
  ui/color.cpp
  ui/transform.cpp)
