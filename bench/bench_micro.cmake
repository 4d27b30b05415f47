find_package(benchmark REQUIRED)
target_link_libraries(bench_micro PRIVATE phone_window phone_service phonebook_contacts_core benchmark::benchmark)
target_include_directories(bench_micro PRIVATE ${PROJECT_SOURCE_DIR}/tests)
