# Starts the desktop demo under a virtual X display with a few members, bans and quotes,
# and checks that it saved a screenshot of Form1 (to look at) and shut down cleanly.
# Optional: SCREEN (default 1280x720), SCALE (Qt's scale factor, 1.25 for a 120 dpi screen),
# WM (a window manager to run beside it, with its wrapper script WM_WRAPPER).
cmake_minimum_required(VERSION 3.22)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(REMOVE ${SHOT})

set(records "")
foreach(member IN ITEMS "Bob;BobSmith,bob2,;;Yes;by Boss;No" "Alice;Alice,;alice_aim,;No;No;No"
                        "Zed;zed,;;No;No;No")
    list(GET member 0 handle)
    list(GET member 1 sns)
    list(GET member 2 aims)
    list(GET member 3 locked)
    list(GET member 4 voiced)
    list(GET member 5 op)
    foreach(cell IN ITEMS "${handle}" "${sns}" "${aims}" "${locked}"
                          "12/15/2026 10:05:07 PM|Lobby 12" "On" "${voiced}" "${op}" ""
                          "Welcome New member!" "" "" "" "")
        string(APPEND records "\"${cell}\"\r\n")
    endforeach()
endforeach()
file(WRITE ${WORK_DIR}/Records.txt "${records}")
file(WRITE ${WORK_DIR}/banned.txt "spammer\r\ntroll\r\n")
# Out of order on purpose: the list sorts it, and the save on closing writes it sorted.
file(WRITE ${WORK_DIR}/quotes.txt "Well begun, half done.\r\nA stitch in time saves nine.\r\n")

if(NOT SCREEN)
    set(SCREEN 1280x720)
endif()
set(environment INFOBOT_SCREENSHOT=${SHOT})
if(SCALE)
    list(APPEND environment QT_SCALE_FACTOR=${SCALE})
endif()
set(program ${INFOBOT})
if(WM)
    set(program ${WM_WRAPPER} ${WM} ${INFOBOT})
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${environment}
            ${XVFB_RUN} -a -s "-screen 0 ${SCREEN}x24" ${program} --data-dir ${WORK_DIR} --pace 0
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 45)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "infobot under xvfb-run ended with ${result}:\n${output}")
endif()
if(NOT EXISTS ${SHOT})
    message(FATAL_ERROR "no screenshot at ${SHOT}:\n${output}")
endif()
file(STRINGS ${WORK_DIR}/quotes.txt quotes)
if(NOT quotes MATCHES "^A stitch")
    message(FATAL_ERROR "closing Form1 did not save the lists: ${quotes}")
endif()
message(STATUS "screenshot saved to ${SHOT}")
