# Installs the build into PREFIX and checks that the program, its page server, the operator
# page's module, its manual page (naming the paths under PREFIX) and the sample files are
# there, and that the installed program runs, tells its version and finds its page server
# beside it.
cmake_minimum_required(VERSION 3.22)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
foreach(file IN ITEMS bin/infobot bin/infobot-sample-pages share/man/man1/infobot.1
                      share/doc/infobot/infobot.ini share/doc/infobot/commands.txt)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "cmake --install did not install ${file}:\n${output}")
    endif()
endforeach()
# The manual page names the files where this install put them.
file(READ ${PREFIX}/share/man/man1/infobot.1 manual)
string(FIND "${manual}" "/usr/local" usr_local)
string(FIND "${manual}" "${PREFIX}/share/doc/infobot/infobot.ini" sample)
if(NOT usr_local EQUAL -1 OR sample EQUAL -1)
    message(FATAL_ERROR "the installed manual page does not name the paths under ${PREFIX}")
endif()
execute_process(COMMAND ${PREFIX}/bin/infobot --version RESULT_VARIABLE result
                OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^infobot [0-9]+\\.[0-9]+\\.[0-9]+")
    message(FATAL_ERROR "the installed program does not tell its version: ${result}\n${version}")
endif()
# The operator page's HTTP server, opened only when the page is configured.
file(GLOB_RECURSE page_module ${PREFIX}/lib*/infobot/libinfobot-operator-http.so)
if(NOT page_module)
    message(FATAL_ERROR "cmake --install did not install the operator page's module:\n${output}")
endif()
execute_process(COMMAND ${PREFIX}/bin/infobot --help RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "--console")
    message(FATAL_ERROR "the installed program does not run: ${result}\n${help}")
endif()
file(MAKE_DIRECTORY ${PREFIX}/data)
file(WRITE ${PREFIX}/input.txt "/quit\n")
execute_process(COMMAND ${PREFIX}/bin/infobot --console --pace 0 --sample-pages --data-dir
                        ${PREFIX}/data
                INPUT_FILE ${PREFIX}/input.txt RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT output MATCHES "sample pages: served at http://127\\.0\\.0\\.1:")
    message(FATAL_ERROR "the installed program does not serve the sample pages: ${result}\n${output}")
endif()
file(REMOVE_RECURSE ${PREFIX})
