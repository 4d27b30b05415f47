target_link_libraries(bench_ipc PRIVATE platform_ipc)
target_include_directories(bench_ipc PRIVATE ${PROJECT_SOURCE_DIR}/tests)
