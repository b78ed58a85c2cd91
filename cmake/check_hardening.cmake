# Reads each built file of FILES and fails unless it carries the hardening
# cxsniahba_harden gives: read-only relocations, immediate binding, calls into
# the stack protector, fortified C library calls (FORTIFY) and, where the
# compiler has control-flow protection (CF), a branch target marker at the
# entry of its first exported function. (The property note cannot tell: the
# distribution's start files carry none, so the linker drops it.)
#   cmake -DREADELF=... -DOBJDUMP=... -DFILES=a;b -DFORTIFY=1 -DCF=1 -P check_hardening.cmake
set(_failed "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    list(APPEND _failed "${file}: missing")
    continue()
  endif()
  execute_process(COMMAND ${READELF} -W --program-headers --dynamic --dyn-syms "${file}"
    OUTPUT_VARIABLE elf RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(APPEND _failed "${file}: readelf failed: ${err}")
    continue()
  endif()
  set(missing "")
  if(NOT elf MATCHES "GNU_RELRO")
    list(APPEND missing "no GNU_RELRO segment (-z relro)")
  endif()
  if(NOT elf MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT elf MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
    list(APPEND missing "no immediate binding (-z now)")
  endif()
  if(NOT elf MATCHES "UND __stack_chk_fail")
    list(APPEND missing "no stack protector calls (-fstack-protector-strong)")
  endif()
  if(FORTIFY AND NOT elf MATCHES "UND __[a-z_]+_chk(@|\n| )")
    # A library none of whose buffer sizes the compiler knows has no
    # fortified call to show: then the mark its hardening compiled in must
    # say that FORTIFY was on (hardening_mark.cpp).
    execute_process(COMMAND ${READELF} -p .cxsniahba.hardening "${file}"
      OUTPUT_VARIABLE mark ERROR_QUIET)
    if(NOT mark MATCHES "_FORTIFY_SOURCE=[23]")
      list(APPEND missing "no fortified calls, and no mark of -D_FORTIFY_SOURCE=2")
    endif()
  endif()
  if(CF)
    # The first defined function of the dynamic symbols; an executable
    # that exports none has its main.
    set(fn main)
    if(elf MATCHES "FUNC +GLOBAL +DEFAULT +[0-9]+ ([A-Za-z_][A-Za-z0-9_]*)")
      set(fn ${CMAKE_MATCH_1})
    endif()
    execute_process(COMMAND ${OBJDUMP} -d "--disassemble=${fn}" "${file}" OUTPUT_VARIABLE code)
    string(REGEX MATCH "<${fn}>:\n[^\n]*" entry "${code}")
    if(NOT entry MATCHES "endbr(32|64)")
      list(APPEND missing "${fn} does not start with endbr (-fcf-protection)")
    endif()
  endif()
  if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    list(APPEND _failed "${file}: ${missing}")
  else()
    message(STATUS "hardened: ${file}")
  endif()
endforeach()
if(NOT FILES)
  list(APPEND _failed "no files given")
endif()
if(_failed)
  string(REPLACE ";" "\n  " _failed "${_failed}")
  message(FATAL_ERROR "not hardened:\n  ${_failed}")
endif()
