# orvane_add_test(NAME <name> SOURCES <files...> LIBRARIES <targets...> [TIMEOUT <s>] [GUI])
# One Qt Test executable registered with CTest. GUI tests need a display
# (run the suite under xvfb-run); the others use the offscreen platform.
function(orvane_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBRARIES})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(NOT T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
