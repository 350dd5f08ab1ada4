#pragma once

// What the operator page's HTTP server and the page itself exchange. The server (cpp-httplib,
// in a module of its own that the program opens only when the page is configured) turns each
// request into an HttpRequest, asks the PageHandler, and writes the HttpResponse back; the
// page knows nothing of the library. Everything here is plain data and pure virtual
// interfaces, so no symbol crosses between the program and the module.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace infobot::operator_page {

struct HttpRequest {
    std::string method;  // "GET", "POST" ...
    std::string path;    // without the query
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string remote_address;
};

struct HttpResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The page, as the server sees it. Both calls come on the server's threads.
class PageHandler {
public:
    virtual ~PageHandler() = default;
    // Answers one request.
    virtual HttpResponse Handle(const HttpRequest& request) = 0;
    // Whether request may open the stream of change events (a logged-in session); the
    // refusal to send otherwise.
    virtual bool MayListen(const HttpRequest& request, HttpResponse& refusal) = 0;
    // Waits up to seconds for the state to change past seen; returns the newest change
    // number (seen when nothing changed), or 0 when the page is closing.
    virtual std::uint64_t WaitForChange(std::uint64_t seen, double seconds) = 0;
};

// The running server; destroying it stops it and joins its threads.
class HttpServer {
public:
    virtual ~HttpServer() = default;
};

struct HttpServerConfig {
    std::string host;
    int port = 0;
    std::string tls_cert_file;  // both empty: plain HTTP
    std::string tls_key_file;
    std::size_t max_body = 64 * 1024;
    int max_listeners = 16;  // event streams open at once
};

// The module's one entry point: starts serving handler at config's address; on failure
// returns nullptr with the reason in error.
using StartServerFunction = HttpServer* (*)(const HttpServerConfig& config, PageHandler& handler,
                                            std::string& error);
inline constexpr const char* kStartServerSymbol = "infobot_operator_page_start_server";

}  // namespace infobot::operator_page
