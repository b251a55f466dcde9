# The engine comes from Debian's duktape-dev, as its bundled sources: the prebuilt
# library lacks the execution time-out hook that stops a looping page script.
find_file(QV_DUKTAPE_SOURCE duktape.c PATHS /usr/share/duktape NO_DEFAULT_PATH REQUIRED)
get_filename_component(QV_DUKTAPE_DIR ${QV_DUKTAPE_SOURCE} DIRECTORY)
# The engine adds zero offsets to null pointers as a matter of course (harmless on every
# compiler we use); the sanitizer builds stop reporting that one check inside it.
set_source_files_properties(web/duktape_build.c PROPERTIES
  INCLUDE_DIRECTORIES ${QV_DUKTAPE_DIR}
  COMPILE_OPTIONS "-w;-fno-sanitize=pointer-overflow"
  SKIP_PRECOMPILE_HEADERS ON)
list(APPEND QV_PLATFORM_SOURCES
  web/duktape_build.c
  web/script_context.cpp
  web/page_bridge.cpp
  web/page_scripts.cpp
  web/web_page.cpp
  web/web_view.cpp
  web/web_view_bridge.cpp)
list(APPEND QV_PLATFORM_DEPS m)
