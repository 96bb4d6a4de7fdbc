# The class registry's test modules: small modules that declare classes the way
# the family's modules do (qdr_system/rtti/VxModuleDeclare.h). Their build names
# match none of the registry's patterns; the tests copy them under the names a
# scenario needs. rtti_probe is a host program that the folder tests run from
# a folder of their own.
foreach(_rtti_module alpha multi debug release confocal)
  add_library(rttimod_${_rtti_module} SHARED ${CMAKE_CURRENT_LIST_DIR}/rtti/rttimod_${_rtti_module}.cpp)
  qdr_module_file_name(rttimod_${_rtti_module} rttimod_${_rtti_module})
  target_link_libraries(rttimod_${_rtti_module} PRIVATE K9_qdr_system qdr_build)
endforeach()

add_executable(rtti_probe ${CMAKE_CURRENT_LIST_DIR}/rtti/rtti_probe.cpp)
target_include_directories(rtti_probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/rtti)
target_link_libraries(rtti_probe PRIVATE K9_qdr_system qdr_build)
