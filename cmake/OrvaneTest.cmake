# orvane_add_test(NAME <name> SOURCES <files...> LIBRARIES <targets...> [TIMEOUT <s>] [GUI] [TSAN])
# One Qt Test executable registered with CTest, with the shared test helpers
# (tests/support: orvane_testsupport). GUI tests need a display (run the
# suite under xvfb-run); the others use the offscreen platform.
# TSAN marks a test that runs clean under ThreadSanitizer (label "tsan"; see
# scripts/test.sh --tsan).
function(orvane_add_test)
  cmake_parse_arguments(T "GUI;TSAN" "NAME;TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt5::Test orvane_testsupport ${T_LIBRARIES})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(options)
  if(T_GUI)
    list(APPEND options GUI)
  endif()
  if(T_TSAN)
    list(APPEND options TSAN)
  endif()
  orvane_set_test_properties(${T_NAME} ${options} TIMEOUT ${T_TIMEOUT})
endfunction()

find_file(ORVANE_MESA_SOFTWARE_DRIVER swrast_dri.so
          PATHS /usr/lib/x86_64-linux-gnu/dri /usr/lib/dri NO_DEFAULT_PATH)

# orvane_set_test_properties(<test> [GUI] [TSAN] [TIMEOUT <s>])
# Time-out, sanitizer options and platform of a test already added.
function(orvane_set_test_properties name)
  cmake_parse_arguments(T "GUI;TSAN" "TIMEOUT" "" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  set(tsan "suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp:second_deadlock_stack=1")
  if(T_GUI AND ORVANE_SANITIZE AND ORVANE_MESA_SOFTWARE_DRIVER)
    # Mesa's software driver keeps memory of every GL context it ever made (the
    # 3D view's). Qt unloads the driver with the last context, after which the
    # leak checker can no longer tell whose memory it was; loaded up front it
    # stays resident, so the suppression in lsan.supp can name it.
    list(APPEND env "LD_PRELOAD=${ORVANE_MESA_SOFTWARE_DRIVER}")
    set(env_asan "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0")
    list(TRANSFORM env REPLACE "^ASAN_OPTIONS=.*" "${env_asan}")
  endif()
  if(T_GUI)
    # The X platform runs threads of its own (X event queue, D-Bus) that share
    # the toolkit's data under its own locks, which the sanitizer cannot see:
    # ignore what the uninstrumented libraries access through libc themselves.
    string(APPEND tsan ":ignore_noninstrumented_modules=1")
  else()
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env "TSAN_OPTIONS=${tsan}")
  set(labels)
  if(T_TSAN)
    list(APPEND labels tsan)
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  list(APPEND labels ${folder})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${labels}")
  if(T_GUI)
    # The X display held through the run (tests/support/displayhold.cpp).
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED display)
  endif()
endfunction()
