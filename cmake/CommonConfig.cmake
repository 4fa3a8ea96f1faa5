# Compiler settings shared by every target of the project.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  $<$<BOOL:${PODESKA_WERROR}>:-Werror>)
target_compile_definitions(project_options INTERFACE
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)

option(PODESKA_WERROR "Treat warnings as errors" OFF)
include(${CMAKE_CURRENT_LIST_DIR}/Fuzz.cmake)
option(PODESKA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PODESKA_SANITIZE)
  target_compile_options(project_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# podeska_add_gtest(<name> SOURCES ... LIBS ...): one test program, its cases listed in ctest.
include(GoogleTest)
function(podeska_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE project_options GTest::gtest ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      # Update checks go to a loopback port where nothing listens unless a test names a server.
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PODESKA_UPDATE_SERVER=http://127.0.0.1:9/")
endfunction()
