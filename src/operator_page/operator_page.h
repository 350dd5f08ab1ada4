#pragma once

// The operator page: Form1 in a browser, served by the bot itself. It answers the HTTP
// requests that its server (http_server.cpp, a module opened only when the page is configured)
// hands it on the server's threads; every read and change of the state crosses into the bot's
// thread through BotHost::Post and runs between chat lines, where a window event runs, through
// the same Form1 model the windows use. No lock is taken on the chat path: the page learns of
// changes from a state observer and a look at the room on each pump, both on the bot's thread,
// and only while a page listens.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bot/state_observer.h"
#include "operator_page/auth.h"
#include "operator_page/http_types.h"
#include "operator_page/page_model.h"
#include "rig/bot_host.h"

namespace infobot::operator_page {

struct PageOptions {
    std::string password;
    // Served over TLS: the session cookie is Secure.
    bool tls = false;
    // Seconds on a steady clock (tests pass their own).
    std::function<double()> now;
    // The operator's log.
    std::function<void(std::string_view)> log;
    // Longest wait for the bot's thread to take a request, in seconds.
    double bot_wait_seconds = 10;
    // Reads the settings again, on the bot's thread; returns the lines that tell what came
    // of it. Empty: the page offers no reload.
    std::function<std::vector<std::string>()> reload;
};

// The settings of the page: operator_listen (HOST:PORT, empty: no page),
// operator_password_file, operator_tls_cert and operator_tls_key.
struct PageSettings {
    std::string host;
    int port = 0;
    std::string password_file;
    std::string tls_cert;
    std::string tls_key;
};
// Reads the page's settings; nullopt with no problem when the page is off. Returns the
// problem when they do not fit together.
std::optional<std::string> ReadPageSettings(const Settings& settings,
                                            std::optional<PageSettings>& page);

class OperatorPage final : public PageHandler, private StateObserver {
public:
    // Made on the bot's thread; the host must outlive the page.
    OperatorPage(BotHost& host, PageOptions options);
    // On the bot's thread: stops the server first, so no request is left waiting for it.
    ~OperatorPage() override;
    OperatorPage(const OperatorPage&) = delete;
    OperatorPage& operator=(const OperatorPage&) = delete;

    // Opens the server module and listens; returns the reason when it cannot.
    std::optional<std::string> Listen(const PageSettings& settings);
    // Requests that read or change the bot wait (503) until the bot has started, so nothing is
    // changed before the data files are loaded.
    void SetReady() { ready_ = true; }
    // Told after every change the page made (a window redraws here).
    std::function<void()> after_change;

    // PageHandler
    HttpResponse Handle(const HttpRequest& request) override;
    bool MayListen(const HttpRequest& request, HttpResponse& refusal) override;
    std::uint64_t WaitForChange(std::uint64_t seen, double seconds) override;

private:
    struct Shared;
    struct Caller;

    // StateObserver: any change to the table or the lists.
    void CellChanged(std::size_t, Column, const std::string&) override { dirty_ = true; }
    void RowAppended(std::size_t) override { dirty_ = true; }
    void RowErased(std::size_t, const MemberRow&) override { dirty_ = true; }
    void TableReplaced() override { dirty_ = true; }
    void EntryAdded(ListId, std::size_t) override { dirty_ = true; }
    void EntryRemoved(ListId, std::size_t, const std::string&) override { dirty_ = true; }
    void ListCleared(ListId) override { dirty_ = true; }
    void DuplicatesRemoved(ListId) override { dirty_ = true; }
    void ListReplaced(ListId) override { dirty_ = true; }

    // On the bot's thread, every pump: tells the listeners when anything they see changed.
    void LookForChanges();
    // Runs work on the bot's thread and returns its answer; 503 when the bot does not take it
    // in time or the page is closing.
    HttpResponse OnBotThread(std::function<HttpResponse()> work);
    // The session of request's cookie, or nullopt.
    std::optional<PageSession> SessionOf(const HttpRequest& request);
    // A refusal when a change request lacks its CSRF token or comes from another origin.
    std::optional<HttpResponse> RefuseChange(const HttpRequest& request,
                                             const PageSession& session);

    HttpResponse Route(const HttpRequest& request);
    HttpResponse Login(const HttpRequest& request);
    HttpResponse SessionInfo(const HttpRequest& request);
    HttpResponse State(const HttpRequest& request);
    HttpResponse Tick(const nlohmann::json& body, const std::string& who);
    HttpResponse Edit(const nlohmann::json& body, const std::string& who);
    HttpResponse Remove(const nlohmann::json& body, const std::string& who);
    HttpResponse Save(const std::string& who);
    HttpResponse Reload(const std::string& who);
    HttpResponse Snapshot();

    // On the bot's thread.
    RoomView Room();
    // After a change on the bot's thread: journal it, tell a window, tell the listeners.
    bool Committed();

    BotHost& host_;
    PageOptions options_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<HttpServer> server_;
    std::atomic<bool> ready_{false};

    std::mutex auth_mutex_;
    LoginLimiter limiter_;
    Sessions sessions_;

    // The bot's thread only.
    desktop::TimerId timer_ = 0;
    bool dirty_ = false;
    double last_look_ = 0;
    std::string seen_digest_;
};

// The three data files as one tar archive: Records.txt, banned.txt and quotes.txt.
std::string DataFilesArchive(const BotState& state);

}  // namespace infobot::operator_page
