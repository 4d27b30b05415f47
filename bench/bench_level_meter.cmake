target_link_libraries(bench_level_meter PRIVATE phone_call Qt6::Core)
target_include_directories(bench_level_meter PRIVATE ${PROJECT_SOURCE_DIR}/tests)
