# What `cmake --install` puts where (and so what scripts/package ships):
#   bin/cxsniahba-console                  the console's launcher
#   lib/cxsniahba/                         the deliverable, the Linux vendor
#                                          library (when built), the doctor
#                                          helper, the console's jar and runner
#   share/man/man1/cxsniahba-console.1     the manual page
#   share/doc/cxsniahba/                   the docs and an example vendor list
#   share/bash-completion/completions/     the console's completion
# /etc/hba.conf is the administrator's: nothing installs or replaces it.
set(CXSNIAHBA_INSTALL_LIBDIR lib/cxsniahba)
install(TARGETS cxsniahba LIBRARY DESTINATION ${CXSNIAHBA_INSTALL_LIBDIR})
install(TARGETS cxsniahba-doctor RUNTIME DESTINATION ${CXSNIAHBA_INSTALL_LIBDIR})
if(TARGET cxsfc)
  install(TARGETS cxsfc LIBRARY DESTINATION ${CXSNIAHBA_INSTALL_LIBDIR})
  set(_example_vendor "cxsfc\t/usr/${CXSNIAHBA_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:cxsfc>\n")
else()
  set(_example_vendor "")
endif()
install(FILES ${CMAKE_BINARY_DIR}/console.jar ${CMAKE_BINARY_DIR}/install/console.properties
        DESTINATION ${CXSNIAHBA_INSTALL_LIBDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/console/console-run DESTINATION ${CXSNIAHBA_INSTALL_LIBDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/cxsniahba-console DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/docs/cxsniahba-console.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/tools/console/completion/cxsniahba-console
        DESTINATION share/bash-completion/completions)
file(GLOB _docs ${CMAKE_SOURCE_DIR}/docs/*.md)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install/hba.conf.example CONTENT
"# Vendor HBA API libraries the management server's library loads: one per
# line, a name, a TAB, the library's absolute path. Copy to /etc/hba.conf
# and edit; 'cxsniahba-console doctor' checks it.
${_example_vendor}")
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${_docs} ${CMAKE_BINARY_DIR}/install/hba.conf.example
        DESTINATION share/doc/cxsniahba)
