if(TARGET bench_db_practice)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(bench_db_practice PRIVATE SQLite::SQLite3)
endif()
