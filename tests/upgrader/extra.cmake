# The upgrader tests run the real Patchwell program (and the guard tests' stand-in player).
if(TARGET tvx_upgrader_patchwell_test)
  add_dependencies(tvx_upgrader_patchwell_test Patchwell tvx_sys_guard_helper)
  target_compile_definitions(tvx_upgrader_patchwell_test PRIVATE
    TVX_PATCHWELL="$<TARGET_FILE:Patchwell>"
    TVX_GUARD_HELPER="$<TARGET_FILE:tvx_sys_guard_helper>")
endif()
