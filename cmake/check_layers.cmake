# Run by CTest as the test qv_layers:
#   cmake -DSOURCE_DIR=<top of the tree> -P check_layers.cmake
# Fails when a file includes a folder that its folder's line in layers.cmake does not name.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
qv_layer_faults("${SOURCE_DIR}" faults)
if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${count} includes break the layers:\n  ${text}")
endif()
message(STATUS "every file includes only its own folder and those its layer names")
