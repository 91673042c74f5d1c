if(TARGET bench_wirelink_appserver)
  find_package(CURL REQUIRED)
  target_link_libraries(bench_wirelink_appserver PRIVATE CURL::libcurl)
endif()
