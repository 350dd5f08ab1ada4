#pragma once

// A small HTTP server on loopback, on a thread of its own, that answers GET requests through
// a function: it serves the sample pages to the demo and stands in for web sites in tests.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace infobot {

struct PageRequest {
    std::string target;                          // as sent: path and query, still encoded
    std::string path;                            // decoded
    std::map<std::string, std::string> params;   // decoded query values; the first of each key
    std::map<std::string, std::string> headers;  // names lower-cased
};

struct PageResponse {
    int status = 200;
    std::string body;
    std::string content_type = "text/html";
    std::map<std::string, std::string> headers = {};  // more response headers: Location
};

class PageServer {
public:
    using Handler = std::function<PageResponse(const PageRequest&)>;

    // Starts serving on 127.0.0.1 at a free port. The handler runs on the server's threads.
    explicit PageServer(Handler handler);
    // Stops serving and waits for the server's thread.
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Returns whether the server is listening.
    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // Returns "127.0.0.1:" and the port: what a host setting takes.
    std::string host() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    int port_ = 0;
};

}  // namespace infobot
