if(TARGET bench_lobbyware_bridge)
  # The bridge's peer process, the same program the tests start.
  add_dependencies(bench_lobbyware_bridge lobbyware_fixture_bridgepeer)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/lobbyware_bridge_paths/lobbyware_bridge_paths.h CONTENT
"#pragma once
#define LOBBYWARE_BRIDGE_PEER \"$<TARGET_FILE:lobbyware_fixture_bridgepeer>\"
")
  target_include_directories(bench_lobbyware_bridge PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/lobbyware_bridge_paths)
endif()
