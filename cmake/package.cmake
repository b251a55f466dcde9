# The kit as a package a host links: `cmake --install <build> --prefix <dir>` puts the kit's
# static libraries, their public headers and the CMake package QVPay in <dir>, so that a
# host's find_package(QVPay) gives QVPay::paycontrol, QVPay::paycontrol_demo (the build that
# opens the plugin through its entry) and QVPay::plugin, each with what it links. The test
# support, the sandbox peers, the renderer and the demo host stay out of it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QV_PACKAGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QVPay)

# The libraries, lowest first; the plugin's entry is QVPay::plugin, the others keep their
# names under QVPay::.
set(QV_PACKAGE_LIBRARIES deploy platform crypto paycontrol_support plugin_gate plugin_protocol_delegate
  plugin_protocol plugin_views plugin_screens plugin_entry paycontrol paycontrol_demo)
set_target_properties(plugin_entry PROPERTIES EXPORT_NAME plugin)
# The archives carry the kit's name: a prefix such as /usr/local is shared, and a bare
# libcrypto.a there would stand in for OpenSSL's in every other program found beside it.
foreach(library ${QV_PACKAGE_LIBRARIES})
  get_target_property(type ${library} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set_target_properties(${library} PROPERTIES OUTPUT_NAME qvpay_${library})
  endif()
endforeach()

# A sanitized kit needs the sanitizers' run time in whatever program links it.
if(QV_SANITIZE)
  target_link_options(platform INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()

install(TARGETS ${QV_PACKAGE_LIBRARIES} EXPORT QVPayTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT QVPayTargets NAMESPACE QVPay:: DESTINATION ${QV_PACKAGE_CMAKE_DIR})

# The public headers: every header of the libraries' folders but tests and their support.
# Left out by name: the OpenSSL side of the crypto checks, the web page host of the tests
# (it includes GoogleTest) and the connection counter that only tests and fuzz targets read.
set(QV_PACKAGE_HEADER_FOLDERS deploy platform/foundation platform/storage platform/net platform/ui platform/web
  platform/app crypto paycontrol/support paycontrol plugin/gate plugin/protocol plugin/views plugin/screens
  plugin/entry)
set(QV_PACKAGE_HEADERS_LEFT_OUT crypto/openssl_check.hpp platform/web/test_page_host.hpp
  platform/net/connection_ends.hpp)
foreach(folder ${QV_PACKAGE_HEADER_FOLDERS})
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.hpp)
  list(FILTER headers EXCLUDE REGEX "_test")
  list(REMOVE_ITEM headers ${QV_PACKAGE_HEADERS_LEFT_OUT})
  # The host's result delegate goes with the header set of its own target.
  list(REMOVE_ITEM headers plugin/protocol/qv_pay_plugin_delegate.hpp)
  if(headers)
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
  endif()
endforeach()

# What the libraries link, found again in the host. The PkgConfig modules are the ones
# the libraries' folders ask for, under the same target names.
set(QV_PACKAGE_PKG_MODULES "QV_ICU_UC:icu-uc" "LIBPLIST:libplist-2.0" "QV_LIBPNG:libpng" "ICU:icu-i18n,icu-uc")
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QVPayConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/QVPayConfig.cmake
  INSTALL_DESTINATION ${QV_PACKAGE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/QVPayConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/QVPayConfig.cmake ${PROJECT_BINARY_DIR}/package/QVPayConfigVersion.cmake
  DESTINATION ${QV_PACKAGE_CMAKE_DIR})

# The package proven from outside: installed into a fresh prefix, a small host copied out
# of the tree finds it, builds against it and reads a payment result through it.
add_test(NAME qv_package
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DCXX=${CMAKE_CXX_COMPILER} -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
          -DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER} -DLLD=${QV_LLD}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_package.cmake)
set_tests_properties(qv_package PROPERTIES LABELS package TIMEOUT 300)
