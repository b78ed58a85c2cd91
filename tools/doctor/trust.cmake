# Trust checks of a vendor library list, for the console's doctor, and their
# test. Included from the top level after the tests, so that the test
# support library exists.
add_library(cxs_doctor_trust STATIC ${CMAKE_CURRENT_LIST_DIR}/trust_checks.cpp)
target_include_directories(cxs_doctor_trust PUBLIC ${CMAKE_CURRENT_LIST_DIR})

if(CXSNIAHBA_TESTS)
  # Imported targets are seen only in the folder that found them; GoogleTest
  # built from source (cross targets) is visible everywhere.
  if(NOT CXSNIAHBA_GTEST_SOURCE_DIR)
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
  add_executable(unit_trust_checks_test ${CMAKE_SOURCE_DIR}/tests/doctor/trust_checks_test.cpp)
  target_link_libraries(unit_trust_checks_test PRIVATE cxs_doctor_trust cxs_test_support GTest::gtest_main)
  gtest_discover_tests(unit_trust_checks_test TEST_PREFIX "unit." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS unit TIMEOUT 120)
endif()
