# cmake --install: the two libraries, their public headers (not the *_testing.h
# hooks of the tests nor the internal/ headers the two libraries share)
# and the CMake package qdr_system, which gives a host
#   find_package(qdr_system 1.0 REQUIRED)
#   target_link_libraries(host PRIVATE qdr::qdr_system)   # qdr::w32_system comes with it
include(CMakePackageConfigHelpers)

set(QDR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qdr_system)

install(TARGETS K9_w32_system K9_qdr_system EXPORT qdr_systemTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*_testing.h" EXCLUDE PATTERN "internal" EXCLUDE)
install(EXPORT qdr_systemTargets NAMESPACE qdr:: FILE qdr_systemTargets.cmake
  DESTINATION ${QDR_INSTALL_CMAKEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qdr_systemConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qdr_systemConfig.cmake INSTALL_DESTINATION ${QDR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qdr_systemConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qdr_systemConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/qdr_systemConfigVersion.cmake
        DESTINATION ${QDR_INSTALL_CMAKEDIR})
