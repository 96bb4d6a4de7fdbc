# Every dependency is a Debian package installed by scripts/setup.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Network)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(MUPARSER REQUIRED IMPORTED_TARGET muparser)

# expat's UTF-16 build: XML_Char is a 16-bit unit.
find_library(EXPATW_LIBRARY NAMES expatw REQUIRED)
find_path(EXPAT_INCLUDE_DIR expat.h REQUIRED)
add_library(qdr_expatw INTERFACE)
target_link_libraries(qdr_expatw INTERFACE ${EXPATW_LIBRARY})
target_include_directories(qdr_expatw INTERFACE ${EXPAT_INCLUDE_DIR})
target_compile_definitions(qdr_expatw INTERFACE XML_UNICODE)
