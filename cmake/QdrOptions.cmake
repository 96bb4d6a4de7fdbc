# Build options of the project's own targets. Every library, test, benchmark,
# fuzz target and example links qdr_build (PRIVATE): warnings, -Werror under
# QDR_WERROR, and the sanitizers of QDR_SANITIZE. Nothing here is set
# globally, so a project that adds this tree as a subdirectory keeps its own
# flags.
add_library(qdr_warnings INTERFACE)
target_compile_options(qdr_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter -Woverloaded-virtual)
# GCC 12 at -O2/-O3 reports overlaps inside libstdc++'s own string copies
# (std::string operator+, insert, resize) that cannot happen; GCC 13 no longer
# does.
target_compile_options(qdr_warnings INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
if(QDR_WERROR)
  target_compile_options(qdr_warnings INTERFACE -Werror)
endif()

add_library(qdr_sanitize INTERFACE)
if(QDR_SANITIZE)
  set(_qdr_san_flags "")
  foreach(_san IN LISTS QDR_SANITIZE)
    list(APPEND _qdr_san_flags "-fsanitize=${_san}")
  endforeach()
  if("undefined" IN_LIST QDR_SANITIZE)
    list(APPEND _qdr_san_flags -fsanitize=alignment -fno-sanitize-recover=all)
  endif()
  target_compile_options(qdr_sanitize INTERFACE ${_qdr_san_flags} -fno-omit-frame-pointer)
  target_link_options(qdr_sanitize INTERFACE ${_qdr_san_flags})
endif()

add_library(qdr_build INTERFACE)
target_link_libraries(qdr_build INTERFACE qdr_warnings qdr_sanitize)
target_compile_features(qdr_build INTERFACE cxx_std_20)

# Module files keep the family's names: "<name>.dll" without the "lib" prefix.
function(qdr_module_file_name target name)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${name}" SUFFIX ".dll")
endfunction()

# Every build product of the tree lands in one folder, as the family's modules do
# beside each other in the application folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_BUILD_RPATH "$ORIGIN")
