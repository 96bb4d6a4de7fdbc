# Modules of a host: shared objects that declare classes to the class registry
# (qdr_system/rtti/VxModuleDeclare.h).
#
#   qdr_add_module(<target> <name>)
#
# makes the MODULE or SHARED library <target> a module the registry finds:
#   - its file is "<name>.dll", with "qdr_" put in front of a name that starts
#     with none of the family's prefixes ("qdr", "k9", "h7", "kvg"; case
#     ignored), so "greeter" gives "qdr_greeter.dll";
#   - it is built into the library's own folder, the one folder the registry
#     scans;
#   - its version record carries the library's build marker ("NDEBUG" or
#     "DEBUG") whatever the flags the host compiles it with, so a release
#     library does not pass over a module the host built for debugging;
#   - it links qdr::qdr_system (PRIVATE).

# The marker the library's sources compile with, kept on the library target
# (property QDR_BUILD_MARKER): "NDEBUG" when the configuration's flags define
# NDEBUG (as CMake's release configurations do), else "DEBUG", also when no
# build type is given. Called in the library's own folder, whose flags it reads.
function(qdr_record_build_marker target)
  get_directory_property(definitions COMPILE_DEFINITIONS)
  set(ndebug_pattern "(^| )[-/]DNDEBUG($| |=)")
  set(always OFF)
  if("${CMAKE_CXX_FLAGS}" MATCHES "${ndebug_pattern}" OR "NDEBUG" IN_LIST definitions)
    set(always ON)
  endif()
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi)
    set(configs ${CMAKE_CONFIGURATION_TYPES})
  else()
    set(configs ${CMAKE_BUILD_TYPE})
  endif()
  set(release_configs "")
  foreach(config IN LISTS configs)
    string(TOUPPER "${config}" upper)
    if(always OR "${CMAKE_CXX_FLAGS_${upper}}" MATCHES "${ndebug_pattern}")
      list(APPEND release_configs ${config})
    endif()
  endforeach()
  if(always)
    set(marker NDEBUG)
  elseif(NOT release_configs)
    set(marker DEBUG)
  elseif(NOT multi)
    set(marker NDEBUG)
  else()
    list(JOIN release_configs "," release_list)
    set(marker "$<IF:$<CONFIG:${release_list}>,NDEBUG,DEBUG>")
  endif()
  set_target_properties(${target} PROPERTIES QDR_BUILD_MARKER "${marker}")
endfunction()

function(qdr_add_module target name)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "qdr_add_module(${target} ${name}): there is no target ${target}")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "MODULE_LIBRARY" AND NOT type STREQUAL "SHARED_LIBRARY")
    message(FATAL_ERROR "qdr_add_module(${target} ${name}): ${target} is a ${type}; "
                        "a module is add_library(${target} MODULE ...)")
  endif()
  string(REGEX REPLACE "\\.[dD][lL][lL]$" "" base "${name}")
  string(TOLOWER "${base}" lower)
  if(NOT lower MATCHES "^(qdr|k9|h7|kvg)")
    set(base "qdr_${base}")
  endif()
  qdr_module_file_name(${target} ${base})
  get_target_property(folder K9_qdr_system LIBRARY_OUTPUT_DIRECTORY)
  get_target_property(marker K9_qdr_system QDR_BUILD_MARKER)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${folder}")
  target_compile_definitions(${target} PRIVATE "VX_MODULE_BUILD_MARKER=\"${marker}\"")
  target_link_libraries(${target} PRIVATE qdr::qdr_system)
endfunction()
