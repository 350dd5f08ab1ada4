# Run at install time: puts the manual page in place with the paths of the prefix it is
# installed under (the page is written for /usr/local). MANUAL, GENERATED, DOCDIR, BINDIR and
# MANDIR are set by the install(CODE) that includes this file; CMAKE_INSTALL_PREFIX is the prefix
# of this install (cmake --install --prefix changes it).
file(READ ${MANUAL} page)
foreach(dir IN ITEMS DOCDIR BINDIR)
    if(IS_ABSOLUTE "${${dir}}")
        set(full_${dir} "${${dir}}")
    else()
        set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
endforeach()
string(REPLACE "/usr/local/share/doc/infobot" "${full_DOCDIR}" page "${page}")
string(REPLACE "/usr/local/bin" "${full_BINDIR}" page "${page}")
string(REPLACE "/usr/local" "${CMAKE_INSTALL_PREFIX}" page "${page}")
file(WRITE ${GENERATED} "${page}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${MANDIR}/man1" TYPE FILE FILES ${GENERATED})
