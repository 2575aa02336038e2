# interrupted_save_test kills this helper while it saves the settings or a playlist.
add_executable(tvx_interrupted_save_helper ${CMAKE_CURRENT_SOURCE_DIR}/interrupted_save_helper.cpp)
set_target_properties(tvx_interrupted_save_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_BIN_DIR})
target_link_libraries(tvx_interrupted_save_helper PRIVATE tvx_playlist)
if(TARGET tvx_playlist_interrupted_save_test)
  add_dependencies(tvx_playlist_interrupted_save_test tvx_interrupted_save_helper)
  target_compile_definitions(tvx_playlist_interrupted_save_test PRIVATE
    TVX_SAVE_HELPER="$<TARGET_FILE:tvx_interrupted_save_helper>")
endif()

# The desktop file's media types are checked against the open dialog's extensions.
if(TARGET tvx_playlist_desktop_types_test)
  target_compile_definitions(tvx_playlist_desktop_types_test PRIVATE
    TVX_MIME_TYPES_FILE="${PROJECT_SOURCE_DIR}/resources/desktop/mime-types.txt")
endif()
