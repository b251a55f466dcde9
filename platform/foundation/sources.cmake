list(APPEND QV_PLATFORM_SOURCES
  foundation/log.cpp
  foundation/run_loop.cpp
  foundation/dispatch.cpp
  foundation/json.cpp
  foundation/notification_center.cpp
  foundation/device.cpp
  foundation/profile.cpp
  foundation/deploy_mode.cpp
  foundation/random.cpp
  foundation/utf.cpp
  foundation/base64.cpp
  foundation/percent.cpp
  foundation/time_zone.cpp
  foundation/digest.cpp
  foundation/analytics.cpp
  foundation/call_stack.cpp
  foundation/class_name.cpp)
# The character break rules (deleting a whole character as the payer sees it).
pkg_check_modules(QV_ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
list(APPEND QV_PLATFORM_DEPS PkgConfig::QV_ICU_UC)
