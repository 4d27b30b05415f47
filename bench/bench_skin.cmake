target_link_libraries(bench_skin PRIVATE phone_window Qt6::Test)
target_include_directories(bench_skin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
