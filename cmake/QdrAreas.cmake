# The areas of K9_qdr_system and the layers they form.
#
#   qdr_add_area(<name> [DEPENDS <area>...] [PUBLIC_LINKS <target>...] [PRIVATE_LINKS <target>...])
#
# declares the folder src/qdr_system/<name>/ (every .cpp below it; public
# headers in include/qdr_system/<name>/) as one area: an object library
# qdr_area_<name>, folded into K9_qdr_system. An area is declared after the
# areas it DEPENDS on, so the declarations read bottom-up and a cycle cannot
# be written. What an area's sources can include:
#   - "w32_system/..." (the platform layer) and its own PUBLIC_LINKS/PRIVATE_LINKS;
#   - its own public headers "qdr_system/<name>/..." and private ones "<name>/...";
#   - of each area it depends on (directly or through another), the public
#     headers and the internal interface "<dep>/internal/...".
# Nothing else is on its include path: each area gets include roots of its
# own in the build tree, made of links to exactly those folders, so an
# include that goes up a layer or into another area's private headers does
# not compile. PUBLIC_LINKS are what the area's public headers include (they
# become public links of K9_qdr_system); PRIVATE_LINKS only its sources use.

set(QDR_AREA_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src/qdr_system)
set(QDR_AREA_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/include/qdr_system)
set(QDR_AREA_BINARY_ROOT ${CMAKE_BINARY_DIR}/qdr_areas)

# A link is made even when its folder does not exist yet (an area that gains
# public headers or an internal/ folder later needs no new configuration).
function(_qdr_area_link from to)
  if(NOT IS_SYMLINK ${to})
    get_filename_component(parent ${to} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${from} ${to} SYMBOLIC)
  endif()
endfunction()

# Options every area's sources compile with.
add_library(qdr_area_options INTERFACE)
target_link_libraries(qdr_area_options INTERFACE qdr_build)
target_compile_definitions(qdr_area_options INTERFACE QDR_SYSTEM_BUILD
  QDR_CATALOG_PROJECT_ID="${QDR_CATALOG_PROJECT_ID}"
  QDR_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} QDR_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  QDR_VERSION_PATCH=${PROJECT_VERSION_PATCH})

function(qdr_add_area name)
  cmake_parse_arguments(PARSE_ARGV 1 AREA "" "" "DEPENDS;PUBLIC_LINKS;PRIVATE_LINKS")
  if(AREA_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qdr_add_area(${name}): unknown arguments ${AREA_UNPARSED_ARGUMENTS}")
  endif()
  set(src_dir ${QDR_AREA_SOURCE_ROOT}/${name})
  if(NOT IS_DIRECTORY ${src_dir})
    message(FATAL_ERROR "qdr_add_area(${name}): there is no folder src/qdr_system/${name}")
  endif()
  set(target qdr_area_${name})
  if(TARGET ${target})
    message(FATAL_ERROR "qdr_add_area(${name}): the area is declared twice")
  endif()
  set(dep_targets "")
  foreach(dep IN LISTS AREA_DEPENDS)
    if(NOT TARGET qdr_area_${dep})
      message(FATAL_ERROR "qdr_add_area(${name}): area '${dep}' is not declared before it "
                          "(an area depends only on areas below it)")
    endif()
    list(APPEND dep_targets qdr_area_${dep})
  endforeach()

  # The roots: "public" holds what the areas above may see, "private" the
  # area's own source folder.
  set(public_root ${QDR_AREA_BINARY_ROOT}/${name}/public)
  set(private_root ${QDR_AREA_BINARY_ROOT}/${name}/private)
  file(MAKE_DIRECTORY ${public_root} ${private_root})
  _qdr_area_link(${QDR_AREA_INCLUDE_ROOT}/${name} ${public_root}/qdr_system/${name})
  _qdr_area_link(${src_dir}/internal ${public_root}/${name}/internal)
  _qdr_area_link(${src_dir} ${private_root}/${name})

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${src_dir}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "qdr_add_area(${name}): src/qdr_system/${name} holds no source file")
  endif()
  add_library(${target} OBJECT ${sources})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${public_root}> PRIVATE ${private_root})
  target_link_libraries(${target} PUBLIC ${dep_targets} K9_w32_system ${AREA_PUBLIC_LINKS}
                                  PRIVATE qdr_area_options ${AREA_PRIVATE_LINKS})
  set_property(GLOBAL APPEND PROPERTY QDR_AREAS ${name})
  set_property(GLOBAL APPEND PROPERTY QDR_AREA_PUBLIC_LINKS ${AREA_PUBLIC_LINKS})
endfunction()

# Fails the configuration when a folder of the library (sources or public
# headers) belongs to no declared area: its files would be left out silently.
function(qdr_check_areas_declared)
  get_property(areas GLOBAL PROPERTY QDR_AREAS)
  foreach(root IN ITEMS ${QDR_AREA_SOURCE_ROOT} ${QDR_AREA_INCLUDE_ROOT})
    file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    foreach(child IN LISTS children)
      if(IS_DIRECTORY ${root}/${child} AND NOT child IN_LIST areas)
        message(FATAL_ERROR "${root}/${child} is no declared area: add "
                            "qdr_add_area(${child} DEPENDS ...) to src/qdr_system/CMakeLists.txt")
      endif()
    endforeach()
  endforeach()
endfunction()
