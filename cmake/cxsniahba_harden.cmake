# The distribution's hardening for what this project ships: stack protector,
# FORTIFY, read-only relocations with immediate binding, and control-flow
# protection where the compiler has it for the target.
#
#   cxsniahba_harden(TARGET)          compile and link TARGET hardened
#   cxsniahba_hardening_test(TARGET...) a test that reads the built files of
#                                      the targets and fails on any that lacks it
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)

# -fcf-protection exists only for x86; elsewhere the compiler refuses it.
check_cxx_compiler_flag(-fcf-protection CXSNIAHBA_HAVE_CF_PROTECTION)

# FORTIFY needs an optimising build: at -O0 glibc only warns that it is off.
set(_cxs_fortify_on $<NOT:$<CONFIG:Debug>>)

set(_cxs_hardening_mark ${CMAKE_CURRENT_LIST_DIR}/hardening_mark.cpp)

function(cxsniahba_harden target)
  target_compile_options(${target} PRIVATE -fstack-protector-strong
    $<$<BOOL:${CXSNIAHBA_HAVE_CF_PROTECTION}>:-fcf-protection>)
  # Undefined first, so that a level a compiler sets itself never gives a
  # redefinition warning; as options, to keep the two in this order.
  target_compile_options(${target} PRIVATE $<${_cxs_fortify_on}:-U_FORTIFY_SOURCE$<SEMICOLON>-D_FORTIFY_SOURCE=2>)
  target_sources(${target} PRIVATE ${_cxs_hardening_mark})
  get_target_property(_type ${target} TYPE)
  if(NOT _type STREQUAL "OBJECT_LIBRARY" AND NOT _type STREQUAL "STATIC_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endif()
endfunction()

function(cxsniahba_hardening_test)
  find_program(CXSNIAHBA_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
  find_program(CXSNIAHBA_OBJDUMP NAMES ${CMAKE_OBJDUMP} objdump REQUIRED)
  set(_files "")
  foreach(t IN LISTS ARGN)
    list(APPEND _files $<TARGET_FILE:${t}>)
  endforeach()
  add_test(NAME hardening.deliverables
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CXSNIAHBA_READELF} -DOBJDUMP=${CXSNIAHBA_OBJDUMP}
            "-DFILES=${_files}" -DFORTIFY=$<BOOL:${_cxs_fortify_on}> -DCF=$<BOOL:${CXSNIAHBA_HAVE_CF_PROTECTION}>
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_hardening.cmake)
  set_tests_properties(hardening.deliverables PROPERTIES LABELS unit TIMEOUT 120)
endfunction()
