list(APPEND QV_PLATFORM_SOURCES
  foundation/log.cpp
  foundation/run_loop.cpp
  foundation/dispatch.cpp
  foundation/json.cpp
  foundation/notification_center.cpp
  foundation/device.cpp
  foundation/profile.cpp
  foundation/random.cpp
  foundation/text.cpp
  foundation/digest.cpp
  foundation/analytics.cpp
  foundation/call_stack.cpp)
