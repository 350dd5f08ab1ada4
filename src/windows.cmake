# The Windows build: the bot's libraries on the real window system, without Qt, libcurl or
# cpp-httplib. Files named win32_* replace their POSIX namesakes, left out here by name
# patterns.
function(infobot_windows_library name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    foreach(posix_only IN LISTS ARGN)
        list(FILTER sources EXCLUDE REGEX "/${posix_only}$")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE infobot_warnings)
endfunction()

# The programs sit together, so a test finds the client beside it and the package is one folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# mingw-w64 offers localtime_r only on request.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)

infobot_windows_library(infobot_common common)

infobot_windows_library(infobot_bot bot file_io\\.cpp)
target_link_libraries(infobot_bot PRIVATE infobot_common)
# xxHash is used inline from its one header: the host's copy serves, as nlohmann/json's does.
find_path(INFOBOT_XXHASH_INCLUDE xxhash.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${INFOBOT_XXHASH_INCLUDE}/xxhash.h DESTINATION ${CMAKE_BINARY_DIR}/xxhash-header)
target_include_directories(infobot_bot SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/xxhash-header)

infobot_windows_library(infobot_desktop desktop)
target_link_libraries(infobot_desktop PUBLIC infobot_common)

# The IRC room's protocol is the same as on Linux; only its byte stream is the system's
# (Winsock, and Schannel for TLS).
infobot_windows_library(infobot_client client room_service\\.cpp irc_transport\\.cpp)
target_link_libraries(infobot_client PUBLIC infobot_desktop PRIVATE infobot_common
                      PUBLIC ws2_32 secur32 crypt32)

infobot_windows_library(infobot_aol aol)
target_link_libraries(infobot_aol PUBLIC infobot_desktop infobot_common)

# Pages come through WinHTTP. The loopback page server and the sample site (sample_site/)
# are for the Linux demo and tests and are not built here.
infobot_windows_library(infobot_web web "(get_page|curl_library)\\.cpp")
target_link_libraries(infobot_web PRIVATE infobot_common winhttp ws2_32)
# nlohmann/json is header-only: the host's copy serves, without the rest of /usr/include.
find_path(INFOBOT_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
file(COPY ${INFOBOT_JSON_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
target_include_directories(infobot_web SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/host-headers)

# The chat client the bot is tested beside.
add_executable(winclient winclient/win_client.cpp winclient/transcript_view.cpp
    app/console_input.cpp app/irc_settings.cpp)
target_include_directories(winclient PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(winclient PRIVATE infobot_client infobot_bot infobot_common
                      infobot_warnings gdi32)

infobot_windows_library(infobot_chat chat)
target_link_libraries(infobot_chat PUBLIC infobot_bot infobot_common infobot_aol infobot_web)

# The host: the bot wired to its settings and the real desktop.
infobot_windows_library(infobot_rig rig)
target_link_libraries(infobot_rig PUBLIC infobot_chat infobot_client)

# Form1 without a toolkit, and the bot's window Form1 made of the system's own controls.
infobot_windows_library(infobot_form1 form1)
target_link_libraries(infobot_form1 PUBLIC infobot_bot PRIVATE infobot_common)
infobot_windows_library(infobot_win32_form win32_form)
target_link_libraries(infobot_win32_form PUBLIC infobot_bot infobot_form1 PRIVATE comctl32 gdi32)

# infobot.exe: Form1, the console or headless, beside winclient.exe, which holds the room
# (the local room or an IRC channel; no sample pages here).
add_executable(infobot
    app/main.cpp app/options.cpp app/data_folder.cpp app/logger.cpp app/logged_fetcher.cpp
    app/console_commands.cpp app/console_input.cpp app/irc_settings.cpp
    app/win32_console.cpp app/win32_session.cpp app/win32_stop_signals.cpp app/win32_window.cpp)
target_include_directories(infobot PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(infobot PRIVATE infobot_rig infobot_chat infobot_client infobot_common
                      infobot_win32_form infobot_warnings shell32)
add_dependencies(infobot winclient)
