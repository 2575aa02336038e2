# tvx_ui_dialog_shots OUTDIR: renders every dialog into OUTDIR/*.png (docs/screenshots).
add_executable(tvx_ui_dialog_shots tools/dialog_shots.cpp)
set_target_properties(tvx_ui_dialog_shots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_BIN_DIR})
target_link_libraries(tvx_ui_dialog_shots PRIVATE tvx_ui)
target_compile_definitions(tvx_ui_dialog_shots PRIVATE TVX_FIXTURES_DIR="${TVX_FIXTURES_DIR}")
