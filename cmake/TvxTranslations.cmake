# The player's translations: every translations/tvx_<lang>.ts, compiled by Qt's lrelease (Debian:
# qt6-l10n-tools) into TVX_QM_DIR. The .ts files are refreshed from the sources by
# tools/update-translations (lupdate), also reachable as the target tvx_update_translations.
set(TVX_TS_DIR ${PROJECT_SOURCE_DIR}/translations)
set(TVX_QM_DIR ${CMAKE_BINARY_DIR}/translations)

# lrelease and lupdate lie beside Qt's other host programs (qmake), not on PATH in Debian.
get_target_property(_tvx_qmake Qt6::qmake IMPORTED_LOCATION)
get_filename_component(_tvx_qt_bins "${_tvx_qmake}" DIRECTORY)
find_program(TVX_LRELEASE lrelease HINTS ${_tvx_qt_bins} /usr/lib/qt6/bin NO_DEFAULT_PATH)
find_program(TVX_LRELEASE lrelease)
find_program(TVX_LUPDATE lupdate HINTS ${_tvx_qt_bins} /usr/lib/qt6/bin NO_DEFAULT_PATH)
find_program(TVX_LUPDATE lupdate)
if(NOT TVX_LRELEASE)
  message(FATAL_ERROR "lrelease not found (scripts/bootstrap installs qt6-l10n-tools)")
endif()

# tvx_compile_translations(OUT): the rules that make the .qm files; OUT gets their paths.
function(tvx_compile_translations out)
  file(GLOB _ts CONFIGURE_DEPENDS ${TVX_TS_DIR}/tvx_*.ts)
  set(_qms "")
  foreach(_t ${_ts})
    get_filename_component(_name ${_t} NAME_WE)
    set(_qm ${TVX_QM_DIR}/${_name}.qm)
    add_custom_command(OUTPUT ${_qm}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TVX_QM_DIR}
      COMMAND ${TVX_LRELEASE} -silent ${_t} -qm ${_qm}
      DEPENDS ${_t} VERBATIM)
    list(APPEND _qms ${_qm})
  endforeach()
  set(${out} ${_qms} PARENT_SCOPE)
endfunction()

if(TVX_LUPDATE AND NOT TARGET tvx_update_translations)
  add_custom_target(tvx_update_translations
    COMMAND ${CMAKE_COMMAND} -E env TVX_LUPDATE=${TVX_LUPDATE} ${PROJECT_SOURCE_DIR}/tools/update-translations
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} USES_TERMINAL VERBATIM)
endif()
