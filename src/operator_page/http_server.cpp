// The operator page's HTTP server on cpp-httplib. Built as a module of its own and opened only
// when the page is configured, so a bot without the page never loads the library.

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "operator_page/http_types.h"

namespace infobot::operator_page {
namespace {

constexpr const char* kEventsPath = "/api/events";
// A quiet stream says something this often, so a closed connection is noticed.
constexpr double kKeepAliveSeconds = 15;
constexpr int kTimeoutSeconds = 10;
// Threads serving requests: the event streams hold one each, the rest answer requests.
constexpr int kSpareThreads = 8;

// Header names are lowered by ASCII arithmetic, whatever the locale, because the page looks them
// up in lower case. emplace keeps the first value when a parameter or header name comes twice.
HttpRequest ToRequest(const httplib::Request& from) {
    HttpRequest to;
    to.method = from.method;
    to.path = from.path;
    for (const auto& [key, value] : from.params) to.query.emplace(key, value);
    for (const auto& [key, value] : from.headers) {
        std::string name = key;
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        to.headers.emplace(std::move(name), value);
    }
    to.body = from.body;
    to.remote_address = from.remote_addr;
    return to;
}

void Write(const HttpResponse& from, httplib::Response& to) {
    to.status = from.status;
    for (const auto& [key, value] : from.headers) to.set_header(key, value);
    to.set_content(from.body, from.content_type);
}

// Requests run on the library's pool while thread_ runs the listening loop. The handler is held by
// reference and must outlive the server.
class Server final : public HttpServer {
public:
    Server(const HttpServerConfig& config, PageHandler& handler)
        : config_(config), handler_(handler) {
        if (config.tls_cert_file.empty()) {
            server_ = std::make_unique<httplib::Server>();
        } else {
            server_ = std::make_unique<httplib::SSLServer>(config.tls_cert_file.c_str(),
                                                           config.tls_key_file.c_str());
        }
    }

    // stop makes listen_after_bind return so that the join can end. A stream may still sit in
    // WaitForChange, so the handler should already be returning 0 by now, or the join can wait up
    // to kKeepAliveSeconds.
    ~Server() override {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    bool Start(std::string& error) {
        // The constructor has no way to return an error, so an unusable certificate or key shows
        // up here.
        if (!server_->is_valid()) {
            error = "cannot use the certificate " + config_.tls_cert_file + " and key " +
                    config_.tls_key_file;
            return false;
        }
        // With the default 16 listeners this makes 24 threads, so a full set of streams still
        // leaves 8 for ordinary requests.
        const int threads = config_.max_listeners + kSpareThreads;
        server_->new_task_queue = [threads] {
            return new httplib::ThreadPool(static_cast<std::size_t>(threads));
        };
        server_->set_payload_max_length(config_.max_body);
        server_->set_read_timeout(kTimeoutSeconds, 0);
        server_->set_write_timeout(kTimeoutSeconds, 0);
        const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            // Only GET opens the stream. The library also gives HEAD requests to the Get handler,
            // and those go on to Handle.
            if (req.path == kEventsPath && req.method == "GET") return Listen(req, res);
            Write(handler_.Handle(ToRequest(req)), res);
        };
        const char* all = ".*";
        server_->Get(all, answer);
        server_->Post(all, answer);
        server_->Put(all, answer);
        server_->Delete(all, answer);
        server_->Patch(all, answer);
        server_->Options(all, answer);
        // Binding comes before the thread starts, so a port already taken is reported to the
        // caller through error.
        if (!server_->bind_to_port(config_.host.c_str(), config_.port)) {
            error = "cannot listen on " + config_.host + ":" + std::to_string(config_.port);
            return false;
        }
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        return true;
    }

private:
    // A stream of Server-Sent Events: one "change" event with the change number whenever
    // the state changes, and a comment now and then to keep the connection honest.
    void Listen(const httplib::Request& req, httplib::Response& res) {
        HttpResponse refusal;
        if (!handler_.MayListen(ToRequest(req), refusal)) return Write(refusal, res);
        // Counting first and testing the old value keeps two simultaneous requests from sharing
        // the last place: with a limit of 16, the seventeenth reads 16 and gives its count back.
        if (listeners_.fetch_add(1) >= config_.max_listeners) {
            listeners_.fetch_sub(1);
            HttpResponse busy;
            busy.status = 503;
            busy.body = R"({"error":"too many pages are open"})";
            return Write(busy, res);
        }
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        // The library calls the provider repeatedly, and seen lives in the lambda between calls.
        // It begins at 0, below the page's first change number, so a new stream gets a change
        // event at once. A failed write returns false, which ends the stream; the last lambda then
        // gives the place back.
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, seen = std::uint64_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                const std::uint64_t now = handler_.WaitForChange(seen, kKeepAliveSeconds);
                if (now == 0) {
                    sink.done();
                    return true;
                }
                std::string event = now == seen
                                        ? std::string(": idle\n\n")
                                        : "event: change\ndata: " + std::to_string(now) + "\n\n";
                seen = now;
                return sink.write(event.data(), event.size());
            },
            [this](bool) { listeners_.fetch_sub(1); });
    }

    HttpServerConfig config_;
    PageHandler& handler_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<int> listeners_{0};
};

}  // namespace
}  // namespace infobot::operator_page

// C linkage keeps the name findable as kStartServerSymbol. On success the caller owns the server
// and must delete it.
extern "C" __attribute__((visibility("default"))) infobot::operator_page::HttpServer*
infobot_operator_page_start_server(const infobot::operator_page::HttpServerConfig& config,
                                   infobot::operator_page::PageHandler& handler,
                                   std::string& error) {
    auto server = std::make_unique<infobot::operator_page::Server>(config, handler);
    if (!server->Start(error)) return nullptr;
    return server.release();
}
