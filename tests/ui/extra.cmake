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

# The windows in the user's language: one program, run under a German, a Spanish and an unknown
# locale; each run names the language it expects.
tvx_add_test(tvx_ui_translations SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/translated_windows_check.cpp ${_ui_support_wl}
  LIBS tvx_ui tvx_playlist tvx_skin Qt6::Test)
target_include_directories(tvx_ui_translations PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
set_property(TEST tvx_ui_translations APPEND PROPERTY ENVIRONMENT
  "LANGUAGE=de;LANG=de_DE.UTF-8;LC_ALL=;LC_MESSAGES=;TVX_TEST_EXPECT_LANGUAGE=de")
get_test_property(tvx_ui_translations ENVIRONMENT _tvx_tr_env)
list(FILTER _tvx_tr_env EXCLUDE REGEX "^(LANGUAGE|LANG|TVX_TEST_EXPECT_LANGUAGE)=")
foreach(_case "es;LANGUAGE=es;LANG=es_ES.UTF-8" "en;LANGUAGE=;LANG=xx_YY.UTF-8")
  list(GET _case 0 _lang)
  list(SUBLIST _case 1 -1 _vars)
  add_test(NAME tvx_ui_translations_${_lang} COMMAND tvx_ui_translations)
  set_tests_properties(tvx_ui_translations_${_lang} PROPERTIES TIMEOUT 600 ENVIRONMENT
    "${_tvx_tr_env};${_vars};TVX_TEST_EXPECT_LANGUAGE=${_lang}")
endforeach()
# The three runs share one profile folder: one at a time.
set_tests_properties(tvx_ui_translations tvx_ui_translations_es tvx_ui_translations_en PROPERTIES
  RESOURCE_LOCK tvx_ui_translations_profile)
