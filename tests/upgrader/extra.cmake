# The upgrader tests run the real Patchwell program (and the guard tests' stand-in player).
foreach(t tvx_upgrader_patchwell_test tvx_upgrader_installer_trust_test)
  if(TARGET ${t})
    add_dependencies(${t} Patchwell tvx_sys_guard_helper)
    target_compile_definitions(${t} PRIVATE
      TVX_PATCHWELL="$<TARGET_FILE:Patchwell>"
      TVX_GUARD_HELPER="$<TARGET_FILE:tvx_sys_guard_helper>")
  endif()
endforeach()
