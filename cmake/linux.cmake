# zorvu-graph, installing (cmake --install), and the Debian package (cpack -G DEB).

# zorvu-graph shares the program's libraries: it is linked as zorvu is.
add_executable(zorvu-graph ${CMAKE_SOURCE_DIR}/src/driver/zorvu_graph_main.cc)
zorvu_program(zorvu-graph)
set_target_properties(zorvu-graph PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(TARGET zorvu_tests)
  target_compile_definitions(zorvu_tests PRIVATE ZORVU_GRAPH_BIN="$<TARGET_FILE:zorvu-graph>")
  add_dependencies(zorvu_tests zorvu-graph)
endif()

include(GNUInstallDirs)
install(TARGETS zorvu zorvu-graph RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/zorvu.1 man/zorvu-graph.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zorvu)
# bash-completion loads a command's completion from the file of that command's name.
foreach(command zorvu zorvu-graph)
  install(FILES completion/zorvu.bash DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME ${command})
endforeach()

# The package's version is the program's own.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/foundation/log.h ZORVU_VERSION_LINE
     REGEX "version_number = \"[^\"]+\"")
string(REGEX REPLACE ".*version_number = \"([^\"]+)\".*" "\\1" ZORVU_VERSION "${ZORVU_VERSION_LINE}")
if(NOT ZORVU_VERSION MATCHES "^[0-9][0-9.]*$")
  message(FATAL_ERROR "no version_number found in src/foundation/log.h")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvu)
set(CPACK_PACKAGE_VERSION ${ZORVU_VERSION})
set(CPACK_PACKAGE_CONTACT "Zorvu developers <zorvu@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds and installs mods of isometric role-playing games")
set(CPACK_PACKAGE_DESCRIPTION "Zorvu works on the game's own files (CHITIN.KEY, the BIFF archives,
dialog.tlk, override/): it compiles and decompiles dialogues (D, DLG)
and scripts (BAF, BCS), installs and uninstalls mods described by TP2 scripts
with a backup of every file it touches, and draws dialogues as Graphviz graphs
(zorvu-graph).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Dependencies from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What makes `man zorvu`, completion and `zorvu-graph --svg` work.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db, bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "graphviz")
include(CPack)
