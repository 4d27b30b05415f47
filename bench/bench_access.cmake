set(bench_access_support ${PROJECT_SOURCE_DIR}/tests/integration/service_sip)
target_sources(bench_access PRIVATE ${bench_access_support}/local_service.cpp)
target_link_libraries(bench_access PRIVATE phone_core phone_integration service_up platform)
target_include_directories(bench_access PRIVATE ${PROJECT_SOURCE_DIR}/tests ${bench_access_support}
                           ${PROJECT_SOURCE_DIR}/service ${PROJECT_SOURCE_DIR}/service/up)
target_compile_definitions(bench_access PRIVATE PELMORA_SERVICE_PROGRAM="$<TARGET_FILE:pelmora-service>"
                           VELLICOR_PROGRAM="$<TARGET_FILE:vellicor>" PELMORA_CTL_PROGRAM="$<TARGET_FILE:pelmora-ctl>"
                           SCENARIO_DIR="${bench_access_support}/scenarios")
add_dependencies(bench_access pelmora-service pelmora-gateway vellicor pelmora-ctl)
