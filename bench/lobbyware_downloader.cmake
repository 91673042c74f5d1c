if(TARGET bench_lobbyware_downloader)
  find_package(OpenSSL 3 REQUIRED)
  target_link_libraries(bench_lobbyware_downloader PRIVATE OpenSSL::Crypto)
endif()
