if(TARGET bench_common_servertick)
  target_link_libraries(bench_common_servertick PRIVATE bench_allocationcount)
endif()
