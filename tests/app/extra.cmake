# The shipped translations against the texts marked in the sources (needs lupdate: qt6-l10n-tools).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME tvx_app_translations_complete
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/translations_check.py ${PROJECT_SOURCE_DIR}
          ${CMAKE_BINARY_DIR}/test-home/tvx_app_translations_complete)
set_tests_properties(tvx_app_translations_complete PROPERTIES TIMEOUT 300 ENVIRONMENT "TVX_LUPDATE=${TVX_LUPDATE}")
