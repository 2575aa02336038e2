# XCrashReport: the crash reporter program the crash handler starts from the program folder with
# three arguments (program file name, version text, Temp folder with its trailing "/").
file(GLOB _xcrashreport_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/xcrashreport/*.cpp)
add_executable(XCrashReport ${_xcrashreport_sources})
target_link_libraries(XCrashReport PRIVATE Qt6::Widgets Qt6::Gui Qt6::Core)
set_target_properties(XCrashReport PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_BIN_DIR})
