# tvx_module(NAME [DEPS a b ...] [PRIVATE c d ...]): one static library from every *.cpp in the
# calling folder (CONFIGURE_DEPENDS: adding a file needs no CMake edit). DEPS are what the module's
# public headers include, handed on to every user (PUBLIC); PRIVATE are what only its sources use,
# so a module above cannot lean on them through it. A module without sources yet is an INTERFACE
# library with all of them, so the modules above it always configure.
function(tvx_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS} ${M_PRIVATE})
  endif()
endfunction()

# tvx_module_tests(MODULE LIBS a b ...): every *_test.cpp in the calling folder becomes one test
# executable tvx_<module>_<file>, linked with the libraries, the folder's own support/*.cpp and
# (through tvx_add_test) the shared test-support library.
function(tvx_module_tests module)
  cmake_parse_arguments(M "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    tvx_add_test(tvx_${module}_${n} SOURCES ${t} ${support} LIBS ${M_LIBS})
    target_include_directories(tvx_${module}_${n} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  endforeach()
endfunction()
