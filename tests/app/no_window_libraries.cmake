# Checks that PROGRAM, built without the window, loads no Qt, GL or X library (what a
# service host may not have), and does not load libcurl at start-up (it is opened on the
# first web lookup, so an idle bot does not carry it) nor the HTTP server library (the
# sample pages are served by a program of their own).
cmake_minimum_required(VERSION 3.22)

execute_process(COMMAND ldd ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE libraries
                ERROR_VARIABLE libraries)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd ${PROGRAM} failed:\n${libraries}")
endif()
string(REGEX MATCHALL "lib(Qt[0-9A-Za-z]*|GL[A-Za-z]*|EGL|OpenGL|X11|X[a-z]+|xcb[-a-z]*|xkbcommon[-a-z]*)\\.so[^ \n]*"
       window_libraries "${libraries}")
list(REMOVE_DUPLICATES window_libraries)
if(window_libraries)
    message(FATAL_ERROR "the program without the window loads ${window_libraries}")
endif()
if(libraries MATCHES "libcurl\\.so")
    message(FATAL_ERROR "the program loads libcurl at start-up")
endif()
if(libraries MATCHES "libcpp-httplib\\.so")
    message(FATAL_ERROR "the program loads cpp-httplib")
endif()
