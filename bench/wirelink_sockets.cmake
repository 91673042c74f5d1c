find_package(OpenSSL 3 REQUIRED)
if(TARGET bench_wirelink_sockets)
  target_link_libraries(bench_wirelink_sockets PRIVATE OpenSSL::SSL OpenSSL::Crypto)
endif()
