# Helper program for the guard tests: a stand-in player that takes the guard, or a second start.
add_executable(tvx_sys_guard_helper ${CMAKE_CURRENT_SOURCE_DIR}/helpers/guard_helper.cpp)
target_link_libraries(tvx_sys_guard_helper PRIVATE tvx_sys)
set_target_properties(tvx_sys_guard_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_BIN_DIR})
if(TARGET tvx_sys_instance_checker_test)
  add_dependencies(tvx_sys_instance_checker_test tvx_sys_guard_helper)
  # The Qt adapter of the guard is tested with an offscreen widget.
  target_link_libraries(tvx_sys_instance_checker_test PRIVATE Qt6::Widgets)
  target_compile_definitions(tvx_sys_instance_checker_test PRIVATE
    TVX_GUARD_HELPER="$<TARGET_FILE:tvx_sys_guard_helper>")
endif()
if(TARGET tvx_sys_crash_handler_test)
  add_dependencies(tvx_sys_crash_handler_test XCrashReport)
  target_compile_definitions(tvx_sys_crash_handler_test PRIVATE
    TVX_XCRASHREPORT="$<TARGET_FILE:XCrashReport>")
endif()
