# Trust checks of a vendor library list, for the console's doctor, and their
# test. Included from the top level after the tests, so that the test
# support library exists.
add_library(cxs_doctor_trust STATIC ${CMAKE_CURRENT_LIST_DIR}/trust_checks.cpp ${CMAKE_CURRENT_LIST_DIR}/mounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dependencies.cpp ${CMAKE_CURRENT_LIST_DIR}/elf_reader.cpp)
target_include_directories(cxs_doctor_trust PUBLIC ${CMAKE_CURRENT_LIST_DIR})
cxsniahba_harden(cxs_doctor_trust)

if(CXSNIAHBA_TESTS)
  # Imported targets are seen only in the folder that found them; GoogleTest
  # built from source (cross targets) is visible everywhere.
  if(NOT CXSNIAHBA_GTEST_SOURCE_DIR)
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
  add_executable(unit_trust_checks_test ${CMAKE_SOURCE_DIR}/tests/doctor/trust_checks_test.cpp)
  target_link_libraries(unit_trust_checks_test PRIVATE cxs_doctor_trust cxs_test_support GTest::gtest_main GTest::gmock)
  # The ELF fixtures of tests/CMakeLists.txt.
  target_compile_definitions(unit_trust_checks_test PRIVATE CXS_NEEDS_DEP="$<TARGET_FILE:cxs_needs_dep>"
    CXS_NEEDS_DEP_RPATH="$<TARGET_FILE:cxs_needs_dep_rpath>" CXS_DEP="$<TARGET_FILE:cxs_dep>")
  add_dependencies(unit_trust_checks_test cxs_needs_dep cxs_needs_dep_rpath cxs_dep)
  gtest_discover_tests(unit_trust_checks_test TEST_PREFIX "unit." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS unit TIMEOUT 120)
endif()
