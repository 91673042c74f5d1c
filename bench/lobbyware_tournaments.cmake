if(TARGET bench_lobbyware_tournaments)
  find_package(EXPAT REQUIRED)
  target_link_libraries(bench_lobbyware_tournaments PRIVATE EXPAT::EXPAT)
endif()
