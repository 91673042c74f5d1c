# "setupdesk" is a program: the bench drives it (and the demo site) through
# scripts/run and links only what its peer uses.
if(TARGET bench_setupdesk_install)
  target_link_libraries(bench_setupdesk_install PRIVATE groundwork platform)
  target_compile_definitions(bench_setupdesk_install PRIVATE CASINO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
