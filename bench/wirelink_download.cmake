if(TARGET bench_wirelink_download)
  find_package(CURL REQUIRED)
  target_link_libraries(bench_wirelink_download PRIVATE CURL::libcurl)
endif()
