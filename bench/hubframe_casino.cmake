# The casino bench runs the business over a copy of the demo installation.
if(TARGET bench_hubframe_casino)
  target_compile_definitions(bench_hubframe_casino PRIVATE CASINO_DEMO_SEED="${PROJECT_SOURCE_DIR}/demo/seed")
endif()
