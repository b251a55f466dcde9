list(APPEND QV_PLATFORM_SOURCES
  app/application.cpp
  app/installed_apps.cpp)
