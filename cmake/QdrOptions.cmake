# Warnings and sanitizers shared by every target of the project.
add_library(qdr_warnings INTERFACE)
target_compile_options(qdr_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(QDR_SANITIZE)
  set(_qdr_san_flags "")
  foreach(_san IN LISTS QDR_SANITIZE)
    list(APPEND _qdr_san_flags "-fsanitize=${_san}")
  endforeach()
  if("undefined" IN_LIST QDR_SANITIZE)
    list(APPEND _qdr_san_flags -fsanitize=alignment -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_qdr_san_flags} -fno-omit-frame-pointer)
  add_link_options(${_qdr_san_flags})
endif()

# Module files keep the family's names: "<name>.dll" without the "lib" prefix.
function(qdr_module_file_name target name)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${name}" SUFFIX ".dll")
endfunction()

# Every build product of the tree lands in one folder, as the family's modules do
# beside each other in the application folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_BUILD_RPATH "$ORIGIN")
