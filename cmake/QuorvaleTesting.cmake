# quorvale_add_test(name SOURCES a.cpp ... LIBS lib ... [QT])
#
# One test program per call, registered with CTest. Test programs export
# their symbols (ENABLE_EXPORTS) because the simulated driver library calls
# back into the host's message-window functions, as a Windows driver calls
# the system's window functions. QT tests run offscreen.
function(quorvale_add_test name)
  cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quorvale_warnings)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  if(T_QT)
    target_link_libraries(${name} PRIVATE Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest quorvale_test_main)
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_QT)
    add_test(NAME ${name} COMMAND ${name})
  else()
    # The shared test main sets the rest of the environment itself: a
    # list here would be split into separate properties.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORVALE_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUORVALE_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config")
endfunction()
