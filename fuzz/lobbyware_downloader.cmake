find_package(OpenSSL 3 REQUIRED)
target_link_libraries(fuzz_lobbyware_downloader PRIVATE OpenSSL::Crypto)
