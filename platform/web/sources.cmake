# The engine comes from Debian's duktape-dev, as its bundled sources: the prebuilt
# library lacks the execution time-out hook that stops a looping page script.
find_file(QV_DUKTAPE_SOURCE duktape.c PATHS /usr/share/duktape NO_DEFAULT_PATH REQUIRED)
get_filename_component(QV_DUKTAPE_DIR ${QV_DUKTAPE_SOURCE} DIRECTORY)
set_source_files_properties(web/duktape_build.c PROPERTIES
  INCLUDE_DIRECTORIES ${QV_DUKTAPE_DIR}
  COMPILE_OPTIONS "-w"
  SKIP_PRECOMPILE_HEADERS ON)
list(APPEND QV_PLATFORM_SOURCES
  web/duktape_build.c
  web/script_context.cpp
  web/page_bridge.cpp
  web/page_scripts.cpp
  web/web_page.cpp)
list(APPEND QV_PLATFORM_DEPS m)
