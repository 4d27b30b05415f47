target_link_libraries(bench_logon PRIVATE phone_service service_web)
target_include_directories(bench_logon PRIVATE ${PROJECT_SOURCE_DIR}/tests)
