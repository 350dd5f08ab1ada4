#pragma once

// Opens the module with the page's HTTP server (cpp-httplib) and starts it. The module is
// opened only here, so a bot without the page never loads the HTTP library.

#include <memory>
#include <string>

#include "operator_page/http_types.h"

namespace infobot::operator_page {

// The module's file name; it is looked for beside the program, then where it is installed.
inline constexpr const char* kModuleName = "libinfobot-operator-http.so";

// Starts serving handler; nullptr with the reason in error when it cannot.
std::unique_ptr<HttpServer> StartServer(const HttpServerConfig& config, PageHandler& handler,
                                        std::string& error);

}  // namespace infobot::operator_page
