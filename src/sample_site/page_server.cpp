/*
 * Wraps an httplib server that hands every GET to one handler, translating requests and responses
 * between httplib's types and its own. The constructor binds the port before starting the thread,
 * so the port is known on return.
 */
#include "sample_site/page_server.h"

#include <httplib.h>

#include <chrono>

#include "common/text.h"

namespace infobot {

PageServer::PageServer(Handler handler) : server_(std::make_unique<httplib::Server>()) {
    server_->Get(
        ".*", [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            PageRequest request;
            request.target = req.target;
            request.path = req.path;
            // emplace keeps the first value of a repeated key; the headers below follow the same
            // rule.
            for (const auto& [key, value] : req.params) request.params.emplace(key, value);
            for (const auto& [name, value] : req.headers)
                request.headers.emplace(LCase(name), value);
            PageResponse response = handler(request);
            res.status = response.status;
            for (const auto& [name, value] : response.headers) res.set_header(name, value);
            res.set_content(response.body, response.content_type.c_str());
        });
    port_ = server_->bind_to_any_port("127.0.0.1");
    // No thread is started here, so the destructor returns at once.
    if (port_ <= 0) {
        port_ = 0;
        return;
    }
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Ends the destructor's wait even when listening stopped before it was seen running.
        finished_ = true;
    });
}

PageServer::~PageServer() {
    if (!thread_.joinable()) return;
    // A stop that comes before the accept loop has started would be lost, and the join
    // would wait for ever.
    while (!server_->is_running() && !finished_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_->stop();
    thread_.join();
}

std::string PageServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace infobot
