if(TARGET bench_groundwork_sound)
  target_link_libraries(bench_groundwork_sound PRIVATE platform_audio)
endif()
