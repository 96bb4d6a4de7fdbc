# qdr_test_intl.dll: a module that carries message catalogs as numbered
# resources, made the way the family's modules make theirs:
#   a .po file whose "Project-Id-Version" is QDR_CATALOG_PROJECT_ID,
#   msgfmt to a .mo file (here also turned into the dual-text form),
#   qdr_module_rcdata(<target> <language id> <file> ...) to embed each catalog.
find_program(QDR_MSGFMT msgfmt)
find_package(Python3 COMPONENTS Interpreter)
if(QDR_MSGFMT AND Python3_Interpreter_FOUND)
  set(_intl_module_dir ${CMAKE_CURRENT_BINARY_DIR}/intl)
  set(_intl_module_tool ${PROJECT_SOURCE_DIR}/tools/mo_tool.py)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/intl/module_de.po.in ${_intl_module_dir}/module_de.po @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/intl/module_fr.po.in ${_intl_module_dir}/module_fr.po @ONLY)
  add_custom_command(
    OUTPUT ${_intl_module_dir}/module_de_dual.mo ${_intl_module_dir}/module_fr.mo
    COMMAND ${QDR_MSGFMT} -o ${_intl_module_dir}/module_de.mo ${_intl_module_dir}/module_de.po
    COMMAND ${Python3_EXECUTABLE} ${_intl_module_tool} dual ${_intl_module_dir}/module_de.mo
            ${_intl_module_dir}/module_de_dual.mo --signed-hash
    COMMAND ${QDR_MSGFMT} -o ${_intl_module_dir}/module_fr.mo ${_intl_module_dir}/module_fr.po
    DEPENDS ${_intl_module_dir}/module_de.po ${_intl_module_dir}/module_fr.po ${_intl_module_tool}
    COMMENT "catalogs of qdr_test_intl.dll"
    VERBATIM)
  add_custom_target(qdr_test_intl_catalogs DEPENDS ${_intl_module_dir}/module_de_dual.mo
                                                   ${_intl_module_dir}/module_fr.mo)

  add_library(qdr_test_intl SHARED ${CMAKE_CURRENT_LIST_DIR}/intl/qdr_test_intl.cpp)
  qdr_module_file_name(qdr_test_intl qdr_test_intl)
  target_link_libraries(qdr_test_intl PRIVATE K9_qdr_system qdr_build)
  add_dependencies(qdr_test_intl qdr_test_intl_catalogs)
  # 1031 German (dual-text), 1036 French (plain, as msgfmt writes it).
  qdr_module_rcdata(qdr_test_intl
    1031 ${_intl_module_dir}/module_de_dual.mo
    1036 ${_intl_module_dir}/module_fr.mo)
endif()
