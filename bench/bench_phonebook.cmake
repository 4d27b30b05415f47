target_link_libraries(bench_phonebook PRIVATE phonebook_ui Qt6::Test)
target_include_directories(bench_phonebook PRIVATE ${PROJECT_SOURCE_DIR}/tests)
