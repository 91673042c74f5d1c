# The draw-pass and cached-text benches report heap allocations per frame.
foreach(name groundwork_windows groundwork_cachedtext)
  if(TARGET bench_${name})
    target_link_libraries(bench_${name} PRIVATE bench_allocationcount)
  endif()
endforeach()
