# tvx_ui_dialog_shots OUTDIR: renders every dialog into OUTDIR/*.png (docs/screenshots).
add_executable(tvx_ui_dialog_shots tools/dialog_shots.cpp)
set_target_properties(tvx_ui_dialog_shots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_BIN_DIR})
target_link_libraries(tvx_ui_dialog_shots PRIVATE tvx_ui)
target_compile_definitions(tvx_ui_dialog_shots PRIVATE TVX_FIXTURES_DIR="${TVX_FIXTURES_DIR}")

# Stay on top on a real X server: Xvfb (through xvfb-run), Qt's xcb platform, and a connection of
# the test's own standing in for the window manager (libxcb).
pkg_check_modules(XCB IMPORTED_TARGET xcb)
if(XCB_FOUND)
  file(GLOB _ui_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  tvx_add_test(tvx_ui_stay_on_top_x11 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/stay_on_top_x11_check.cpp ${_ui_support}
    LIBS tvx_ui PkgConfig::XCB LAUNCHER xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp")
  target_include_directories(tvx_ui_stay_on_top_x11 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
endif()

# The player as a native Wayland client: a headless Weston of the test's own (tools/with-weston)
# and Qt's Wayland platform.
file(GLOB _ui_support_wl CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
tvx_add_test(tvx_ui_wayland SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wayland_check.cpp ${_ui_support_wl}
  LIBS tvx_ui Qt6::Test LAUNCHER ${CMAKE_CURRENT_SOURCE_DIR}/tools/with-weston)
target_include_directories(tvx_ui_wayland PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
# The window's size and place on a real X server whose screen is smaller than a 1080p video.
if(XCB_FOUND)
  tvx_add_test(tvx_ui_window_x11 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/window_x11_check.cpp ${_ui_support}
    LIBS tvx_ui tvx_playlist tvx_skin LAUNCHER xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp")
  target_include_directories(tvx_ui_window_x11 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
endif()
