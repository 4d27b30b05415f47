find_package(X11 REQUIRED)
target_link_libraries(bench_startup PRIVATE phone_call Qt6::Widgets X11::X11)
target_include_directories(bench_startup PRIVATE ${PROJECT_SOURCE_DIR}/tests)
