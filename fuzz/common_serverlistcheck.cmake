find_package(OpenSSL 3 REQUIRED)
target_link_libraries(fuzz_common_serverlistcheck PRIVATE OpenSSL::Crypto)
