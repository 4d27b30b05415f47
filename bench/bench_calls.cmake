set(bench_calls_support ${PROJECT_SOURCE_DIR}/tests/integration/service_sip)
target_sources(bench_calls PRIVATE ${bench_calls_support}/local_service.cpp)
target_link_libraries(bench_calls PRIVATE phone_call phone_core service_up platform)
target_include_directories(bench_calls PRIVATE ${PROJECT_SOURCE_DIR}/tests ${bench_calls_support}
                           ${PROJECT_SOURCE_DIR}/service ${PROJECT_SOURCE_DIR}/service/up)
target_compile_definitions(bench_calls PRIVATE PELMORA_SERVICE_PROGRAM="$<TARGET_FILE:pelmora-service>"
                           SCENARIO_DIR="${bench_calls_support}/scenarios")
add_dependencies(bench_calls pelmora-service pelmora-gateway vellicor)
