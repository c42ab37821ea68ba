# Included right after project() by the MinGW toolchain: what the Windows
# cross build needs before the project's folders are added.

# Packages defined here as targets are "found" through an empty config file,
# so the folders' find_package() calls stay as they are.
set(kw_found_dir ${CMAKE_BINARY_DIR}/found-packages)
function(kw_mark_found package)
  file(WRITE ${kw_found_dir}/${package}/${package}Config.cmake
    "# The ${package} targets are defined by the Windows build itself.\n")
  set(${package}_DIR ${kw_found_dir}/${package} CACHE PATH "" FORCE)
endfunction()

# Debian ships GoogleTest for Windows only as sources: build them here (they
# define the GTest:: targets).
set(KW_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KW_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
kw_mark_found(GTest)

# CLI11 is header-only, but its package points at the host's /usr/include,
# whose C headers must not mix with MinGW's: expose its folder alone.
set(KW_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11 headers")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11-include)
file(CREATE_LINK ${KW_CLI11_HEADERS} ${CMAKE_BINARY_DIR}/cli11-include/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${CMAKE_BINARY_DIR}/cli11-include)
kw_mark_found(CLI11)

# Tests run under Wine in a prefix of their own in the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
