# zorvu-graph.

# zorvu-graph shares the program's libraries: it links what zorvu links.
add_executable(zorvu-graph ${CMAKE_SOURCE_DIR}/src/driver/zorvu_graph_main.cc)
get_target_property(ZORVU_LINKED zorvu LINK_LIBRARIES)
target_link_libraries(zorvu-graph PRIVATE ${ZORVU_LINKED})
set_target_properties(zorvu-graph PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(TARGET zorvu_tests)
  target_compile_definitions(zorvu_tests PRIVATE ZORVU_GRAPH_BIN="$<TARGET_FILE:zorvu-graph>")
  add_dependencies(zorvu_tests zorvu-graph)
endif()
