list(APPEND QV_PLATFORM_SOURCES
  ui/view.cpp
  ui/layer.cpp
  ui/color.cpp
  ui/transform.cpp
  ui/font.cpp
  ui/image.cpp)
pkg_check_modules(QV_LIBPNG REQUIRED IMPORTED_TARGET libpng)
list(APPEND QV_PLATFORM_DEPS PkgConfig::QV_LIBPNG)
# Controllers, navigation, window, alerts and a person's input.
list(APPEND QV_PLATFORM_SOURCES
  ui/view_controller.cpp
  ui/navigation_controller.cpp
  ui/window.cpp
  ui/status_bar.cpp)
# Controls and text.
list(APPEND QV_PLATFORM_SOURCES
  ui/label.cpp
  ui/control.cpp
  ui/button.cpp
  ui/image_view.cpp
  ui/text_field.cpp
  ui/system_keyboard.cpp)
list(APPEND QV_PLATFORM_SOURCES
  ui/scroll_view.cpp
  ui/animation.cpp)
list(APPEND QV_PLATFORM_SOURCES
  ui/input.cpp)
list(APPEND QV_PLATFORM_SOURCES
  ui/alert.cpp)
list(APPEND QV_PLATFORM_SOURCES
  ui/toolbar.cpp)
list(APPEND QV_PLATFORM_SOURCES
  ui/table_view.cpp
  ui/table_view_cell.cpp
  ui/table_view_editing.cpp
  ui/table_view_updates.cpp
  ui/table_view_controller.cpp)
