/*
 * Serves the operator's web page: reads its settings, answers its requests and tells open pages
 * when something changed. Requests arrive on the server's threads; Handle passes them to Route,
 * which checks method, login and token before the handlers that need them. Those handlers touch
 * the bot's state only inside OnBotThread, which posts the work and waits for its response. Edits
 * end in Committed, whose call to LookForChanges raises the version that WaitForChange hands to
 * the event streams. auth_mutex_ guards logins and sessions, while Shared has a mutex for the
 * version, the closing flag and finished calls.
 */
#include "operator_page/operator_page.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <utility>

#include "bot/data_files.h"
#include "chat/command_list.h"
#include "desktop/chat_view.h"
#include "form1/form1_model.h"
#include "operator_page/page_assets.h"
#include "operator_page/server_module.h"

namespace infobot::operator_page {
namespace {

constexpr const char* kCookie = "infobot_session";
// At most this often the page looks at the room for changes, while a page listens.
constexpr double kLookSeconds = 0.05;

HttpResponse Json(int status, const nlohmann::json& body) {
    HttpResponse response;
    response.status = status;
    response.body = Dump(body);
    return response;
}

HttpResponse Error(int status, std::string_view message) {
    return Json(status, {{"error", message}});
}

HttpResponse Asset(std::string_view body, std::string_view type) {
    HttpResponse response;
    response.content_type = std::string(type);
    response.body = std::string(body);
    return response;
}

// Every answer forbids inline script, framing and guessing types, and is not cached.
void AddSecurityHeaders(HttpResponse& response) {
    response.headers.emplace_back(
        "Content-Security-Policy",
        "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
        "img-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("X-Frame-Options", "DENY");
    response.headers.emplace_back("Referrer-Policy", "no-referrer");
    response.headers.emplace_back("Cache-Control", "no-store");
}

// The name must be given in lower case, as the server stores it. A missing header and an empty one
// look the same to the caller.
std::string Header(const HttpRequest& request, const std::string& name) {
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string() : it->second;
}

// Walks the pairs between semicolons and returns the first match: "a=1; infobot_session=ab12"
// gives "ab12" for kCookie. A missing cookie gives an empty string, which SessionOf takes as not
// logged in.
std::string CookieValue(const std::string& cookies, std::string_view name) {
    std::size_t at = 0;
    while (at < cookies.size()) {
        std::size_t end = cookies.find(';', at);
        if (end == std::string::npos) end = cookies.size();
        std::string_view pair(cookies.data() + at, end - at);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        // The pair must be longer than the name before the character after it is read. That
        // character must be '=', so a cookie called infobot_session2 does not match.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        at = end + 1;
    }
    return {};
}

// A number from a query parameter; fallback when it is missing; nullopt when it is not one.
std::optional<std::size_t> QueryNumber(const HttpRequest& request, const std::string& name,
                                       std::size_t fallback) {
    const auto it = request.query.find(name);
    if (it == request.query.end() || it->second.empty()) return fallback;
    std::size_t value = 0;
    const char* end = it->second.data() + it->second.size();
    const auto [ptr, ec] = std::from_chars(it->second.data(), end, value);
    // Checking ptr against end refuses trailing text such as "12x"; ec covers "-1", which an
    // unsigned parse does not accept, and numbers too large for size_t.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A row of 14 cells from a JSON array of 14 strings without NUL, or nullopt.
std::optional<MemberRow> RowOf(const nlohmann::json& cells) {
    if (!cells.is_array() || cells.size() != kColumnCount) return std::nullopt;
    MemberRow row;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        // The type is tested first because get_ref throws when the value is not a string.
        if (!cells[c].is_string()) return std::nullopt;
        const auto& text = cells[c].get_ref<const std::string&>();
        if (text.find('\0') != std::string::npos) return std::nullopt;
        row.cells.Set(c, text);
    }
    return row;
}

// Overwrites width bytes of an existing header from at, lowest digit last: 0644 in a width of 8
// becomes "0000644" and a NUL. Digits that do not fit are dropped, so a width of 12 holds sizes
// below 8 GiB.
void AppendOctal(std::string& header, std::size_t at, std::size_t width, std::uint64_t value) {
    // width - 1 octal digits and a NUL, as tar wants.
    for (std::size_t i = width - 1; i-- > 0;) {
        header[at + i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    header[at + width - 1] = '\0';
}

// Appends one ustar entry: a 512-byte header, the body, and zeros up to the next block. The name
// must fit the 100 bytes before the mode field. Owner, group and time are written as 0, so the
// same data gives the same bytes.
void AddTarFile(std::string& tar, std::string_view name, std::string_view body) {
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    AppendOctal(header, 100, 8, 0644);
    AppendOctal(header, 108, 8, 0);
    AppendOctal(header, 116, 8, 0);
    AppendOctal(header, 124, 12, body.size());
    AppendOctal(header, 136, 12, 0);
    header[156] = '0';
    // The length is given explicitly because the NUL after "ustar" belongs to the field and a
    // plain literal would stop before it.
    header.replace(257, 6, std::string_view("ustar\0", 6));
    header.replace(263, 2, "00");
    // The checksum is summed with its own field as blanks.
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    // Bytes are summed as unsigned; where char is signed, a byte above 127 in the name would
    // otherwise lower the sum.
    for (const char c : header) sum += static_cast<unsigned char>(c);
    // This field differs from the others: six digits, a NUL, and then the blank set on the next
    // line.
    AppendOctal(header, 148, 7, sum);
    header[155] = ' ';
    tar += header;
    tar += body;
    // A body of 1000 bytes leaves 488 in its last block and gets 24 zeros. The outer remainder
    // turns 512 into 0, so a body that fills its blocks exactly gets no extra one.
    tar.append((512 - body.size() % 512) % 512, '\0');
}

}  // namespace

std::string DataFilesArchive(const BotState& state) {
    std::string tar;
    AddTarFile(tar, "Records.txt", FormatMemberTable(state.lst.rows()));
    AddTarFile(tar, "banned.txt", FormatList(state.List1));
    AddTarFile(tar, "quotes.txt", FormatList(state.List2));
    // Two blocks of zeros mark the end of a tar archive.
    tar.append(1024, '\0');
    return tar;
}

// There are three outcomes: a returned text is an error; nullopt with page empty means the page is
// not configured; nullopt with page set means it can be opened. page is filled only after every
// check has passed, so a caller never sees half-read settings.
std::optional<std::string> ReadPageSettings(const Settings& settings,
                                            std::optional<PageSettings>& page) {
    page.reset();
    const std::string& listen = settings.Get("operator_listen");
    if (listen.empty()) return std::nullopt;
    PageSettings out;
    // The last colon separates the port, so an IPv6 host may hold colons itself: "[::1]:8080"
    // gives port 8080 and, once the brackets are removed below, host "::1".
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return "operator_listen must be HOST:PORT, such as 127.0.0.1:8080";
    }
    out.host = listen.substr(0, colon);
    if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']') {
        out.host = out.host.substr(1, out.host.size() - 2);
    }
    const std::string port = listen.substr(colon + 1);
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), out.port);
    if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || out.port < 1 ||
        out.port > 65535) {
        return "operator_listen needs a port from 1 to 65535";
    }
    out.password_file = settings.Get("operator_password_file");
    if (out.password_file.empty()) return "operator_listen needs operator_password_file";
    out.tls_cert = settings.Get("operator_tls_cert");
    out.tls_key = settings.Get("operator_tls_key");
    // The two emptiness tests differ exactly when one of the pair is set without the other.
    if (out.tls_cert.empty() != out.tls_key.empty()) {
        return "operator_tls_cert and operator_tls_key go together";
    }
    page = std::move(out);
    return std::nullopt;
}

// Kept behind a shared_ptr because tasks posted to the bot may run after the page is destroyed and
// still need the mutex and closing. version starts at 1, which leaves 0 free to mean closing and
// makes a new stream's seen of 0 out of date. listeners is atomic because LookForChanges reads it
// without the mutex. changed serves both streams and waiting calls, so wake it with notify_all.
struct OperatorPage::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
    std::uint64_t version = 1;
    std::atomic<int> listeners{0};
};

OperatorPage::OperatorPage(BotHost& host, PageOptions options)
    : host_(host), options_(std::move(options)), shared_(std::make_shared<Shared>()) {
    // The default clock is steady, so setting the system's time neither ends sessions nor
    // stretches a login window. Limits, sessions and looks all use this one clock.
    if (!options_.now) {
        options_.now = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    host_.bot().state().observers.Add(this);
    timer_ = host_.desktop().SetTimer([this] { LookForChanges(); });
}

OperatorPage::~OperatorPage() {
    {
        // closing is set and announced before the server goes, because destroying the server joins
        // its threads. In the reverse order the join would have to wait for streams and calls to
        // run out their time. The timer and the observer, which refer to this object, are removed
        // after that.
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->changed.notify_all();
    server_.reset();
    host_.desktop().KillTimer(timer_);
    host_.bot().state().observers.Remove(this);
}

// max_body and max_listeners keep their defaults of 64 KiB and 16. Requests can arrive as soon as
// StartServer has bound the port, even before this returns; until ready_ is set, Route answers
// those that need the bot with 503.
std::optional<std::string> OperatorPage::Listen(const PageSettings& settings) {
    HttpServerConfig config;
    config.host = settings.host;
    config.port = settings.port;
    config.tls_cert_file = settings.tls_cert;
    config.tls_key_file = settings.tls_key;
    std::string error;
    server_ = StartServer(config, *this, error);
    if (!server_) return error;
    return std::nullopt;
}

// Runs from the timer and directly from Committed. It builds a text of what the page shows,
// compares it with the last one, and raises the version when they differ or when dirty_ is set.
void OperatorPage::LookForChanges() {
    if (shared_->listeners.load(std::memory_order_relaxed) == 0) {
        // Nobody listens: whoever comes next reads the state afresh.
        dirty_ = false;
        return;
    }
    const double now = options_.now();
    // A known change skips the rate limit: after a look at 10.00, a timer call at 10.03 returns
    // here unless dirty_ is set.
    if (!dirty_ && now - last_look_ < kLookSeconds) return;
    last_look_ = now;
    // What the page shows besides the table and the lists, in one text to compare.
    std::string digest;
    const BotState& state = host_.bot().state();
    // The line break after each value keeps neighbours apart; without it "1" and "23" would read
    // the same as "12" and "3".
    for (const auto& counter : form1::kCounters) digest += state.*counter.value + '\n';
    for (int n = 1; n <= static_cast<int>(kSwitchCount); ++n) digest += state.Check(n) ? '1' : '0';
    if (host_.room() != nullptr) {
        const client::SimClient& client = host_.client();
        digest += client.chat_window() != 0 ? "\nin\n" : "\nout\n";
        digest += client.room_title() + '\n';
        for (const std::string& person : client.people()) digest += person + '\n';
        // The number of lines the room has shown, as the chat scan reads it.
        if (const desktop::Hwnd room = client.chat_window(); room != 0) {
            desktop::Desktop& desk = host_.desktop();
            const desktop::Hwnd view = desk.FindWindowEx(room, 0, desktop::kChatViewClass);
            if (view != 0)
                digest += std::to_string(desk.SendMessage(view, desktop::CV_GETNEXTINDEX, 0, 0));
        }
    }
    // The table and the lists are not in the digest, so a change to them gets past this line only
    // through dirty_.
    if (!dirty_ && digest == seen_digest_) return;
    dirty_ = false;
    seen_digest_ = std::move(digest);
    {
        // The version is raised under the mutex so that a waiter cannot test the old number, miss
        // the notification and then fall asleep.
        const std::lock_guard lock(shared_->mutex);
        ++shared_->version;
    }
    shared_->changed.notify_all();
}

// Returns at once when the version has already moved past seen, and several changes count as one:
// a stream that saw 4 while the version reached 7 gets 7. When time runs out it returns the
// unchanged version, which the server turns into an idle comment.
std::uint64_t OperatorPage::WaitForChange(std::uint64_t seen, double seconds) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->closing) return 0;
    shared_->listeners.fetch_add(1);
    // The condition is tested on each wake-up, since finished calls in OnBotThread notify the same
    // variable.
    shared_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                              [&] { return shared_->closing || shared_->version != seen; });
    shared_->listeners.fetch_sub(1);
    return shared_->closing ? 0 : shared_->version;
}

// Runs work where the bot's state may be used, while the calling server thread waits up to
// bot_wait_seconds. It must not be called from the thread that runs posted tasks, which would then
// wait for itself. Work should capture its data by value, because the caller may give up and
// return first. A 503 after the time is up does not withdraw the task: it may still run and make
// its change.
HttpResponse OperatorPage::OnBotThread(std::function<HttpResponse()> work) {
    struct Call {
        bool done = false;
        HttpResponse response;
    };
    // The call is shared because a task that runs late writes its response after the waiting
    // function has returned.
    auto call = std::make_shared<Call>();
    std::shared_ptr<Shared> shared = shared_;
    host_.Post([shared, call, work = std::move(work)] {
        // The page is gone when its last tasks run during the shut-down: they do nothing.
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->closing) return;
        }
        // The mutex is released while work runs, because work may lock it too: State reads the
        // version and Committed raises it. Holding it here would deadlock.
        HttpResponse response = work();
        {
            const std::lock_guard lock(shared->mutex);
            call->response = std::move(response);
            call->done = true;
        }
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    const bool done =
        shared_->changed.wait_for(lock, std::chrono::duration<double>(options_.bot_wait_seconds),
                                  [&] { return call->done || shared_->closing; });
    // The wait also ends when the page closes, so done alone does not prove there is a response.
    if (!done || !call->done) {
        return Error(503, "the bot is busy in the room; try again in a moment");
    }
    return std::move(call->response);
}

// The server asks this before it opens a stream, without going through Handle, so the refusal gets
// its security headers here.
bool OperatorPage::MayListen(const HttpRequest& request, HttpResponse& refusal) {
    if (SessionOf(request)) return true;
    refusal = Error(401, "log in first");
    AddSecurityHeaders(refusal);
    return false;
}

// Turns an exception from Route, such as a failure to get random bytes for a token, into a 500.
// The browser gets a general sentence and the log gets the details. Work posted to the bot runs
// outside this try block.
HttpResponse OperatorPage::Handle(const HttpRequest& request) {
    HttpResponse response;
    try {
        response = Route(request);
    } catch (const std::exception& e) {
        if (options_.log) options_.log(std::string("operator page: ") + e.what());
        response = Error(500, "the request failed; the reason is in the bot's log");
    }
    AddSecurityHeaders(response);
    return response;
}

// Returns a copy, because the pointer from Find may be used only while auth_mutex_ is held. A
// successful lookup also restarts the session's idle time. Do not call it with auth_mutex_ already
// locked.
std::optional<PageSession> OperatorPage::SessionOf(const HttpRequest& request) {
    const std::string token = CookieValue(Header(request, "cookie"), kCookie);
    if (token.empty()) return std::nullopt;
    const std::lock_guard lock(auth_mutex_);
    const PageSession* session = sessions_.Find(token, options_.now());
    if (session == nullptr) return std::nullopt;
    return *session;
}

std::optional<HttpResponse> OperatorPage::RefuseChange(const HttpRequest& request,
                                                       const PageSession& session) {
    // A browser names the page that sent a request; a change must come from this one.
    const std::string origin = Header(request, "origin");
    if (!origin.empty()) {
        const std::string host = Header(request, "host");
        if (origin != "http://" + host && origin != "https://" + host) {
            return Error(403, "a change must come from the operator page itself");
        }
    }
    if (!SameSecret(Header(request, "x-csrf-token"), session.csrf)) {
        return Error(403, "the page's token is missing or old: reload the page");
    }
    return std::nullopt;
}

// The order of checks matters: public files and login come first, then path, method, session and
// token, and only then whether the bot is ready. A refused request therefore never reaches the
// bot's thread.
HttpResponse OperatorPage::Route(const HttpRequest& request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    if (path == "/" || path == "/index.html" || path == "/app.js" || path == "/app.css") {
        if (!get) return Error(405, "only GET here");
        if (path == "/app.js") return Asset(kAppJs, "text/javascript; charset=utf-8");
        if (path == "/app.css") return Asset(kAppCss, "text/css; charset=utf-8");
        return Asset(kIndexHtml, "text/html; charset=utf-8");
    }
    // The list of commands, for everyone: .help can point at it (commands_page). It comes from
    // the program, not from the bot's state, so no crossing to the bot's thread.
    if (path == "/commands.txt") {
        if (!get) return Error(405, "only GET here");
        return Asset(CommandsText(), "text/plain; charset=utf-8");
    }
    if (path == "/api/login") {
        if (!post) return Error(405, "log in with POST");
        return Login(request);
    }
    if (path == "/api/session") {
        if (!get) return Error(405, "only GET here");
        return SessionInfo(request);
    }
    struct ApiRoute {
        std::string_view path;
        bool change;
    };
    // change decides both the method and the token check, so a new path that alters anything needs
    // true. It also needs its own dispatch line below, because whatever is left over at the end is
    // treated as a save.
    static constexpr ApiRoute kRoutes[] = {
        {"/api/logout", true}, {"/api/state", false}, {"/api/snapshot", false},
        {"/api/switch", true}, {"/api/edit", true},   {"/api/remove", true},
        {"/api/save", true},   {"/api/reload", true},
    };
    const ApiRoute* route = nullptr;
    for (const ApiRoute& r : kRoutes) {
        if (r.path == path) route = &r;
    }
    if (route == nullptr) return Error(404, "no such page");
    if (route->change ? !post : !get) {
        return Error(405, route->change ? "changes are made with POST" : "only GET here");
    }
    const std::optional<PageSession> session = SessionOf(request);
    if (!session) return Error(401, "log in first");
    if (route->change) {
        if (auto refusal = RefuseChange(request, *session)) return *refusal;
    }
    // Logging out comes before the ready_ test, so it works while the bot is starting. Besides
    // closing the session, it sends Max-Age=0, which makes the browser drop its cookie.
    if (path == "/api/logout") {
        const std::lock_guard lock(auth_mutex_);
        sessions_.Close(CookieValue(Header(request, "cookie"), kCookie));
        HttpResponse response = Json(200, {{"ok", true}});
        response.headers.emplace_back("Set-Cookie", std::string(kCookie) +
                                                        "=; Path=/; Max-Age=0; HttpOnly; "
                                                        "SameSite=Strict");
        return response;
    }
    if (!ready_) return Error(503, "the bot is starting; try again in a moment");
    if (path == "/api/state") return State(request);
    if (path == "/api/snapshot") return Snapshot();
    nlohmann::json body;
    // Save and reload take no input, so their bodies are not parsed. For the others, passing false
    // makes parse return a discarded value instead of throwing, and the handlers rely on getting
    // an object.
    if (path != "/api/save" && path != "/api/reload") {
        body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            return Error(400, "the request's body must be a JSON object");
        }
    }
    const std::string who = "operator page (" + request.remote_address + ")";
    if (path == "/api/switch") return Tick(body, who);
    if (path == "/api/edit") return Edit(body, who);
    if (path == "/api/remove") return Remove(body, who);
    if (path == "/api/reload") return Reload(who);
    return Save(who);
}

HttpResponse OperatorPage::Login(const HttpRequest& request) {
    const std::string origin = Header(request, "origin");
    const std::string host = Header(request, "host");
    // There is no session yet and so no token to compare, which leaves the origin as the test of
    // where the form was sent from.
    if (!origin.empty() && origin != "http://" + host && origin != "https://" + host) {
        return Error(403, "log in from the operator page itself");
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("password") ||
        !body["password"].is_string()) {
        return Error(400, "the request's body must be {\"password\": ...}");
    }
    const double now = options_.now();
    // The lock covers the limit, the comparison and the count, so parallel attempts cannot all
    // pass Allowed before one failure is recorded. A malformed body was turned away earlier and is
    // not counted.
    const std::lock_guard lock(auth_mutex_);
    double retry_after = 0;
    if (!limiter_.Allowed(request.remote_address, now, retry_after)) {
        HttpResponse response = Error(429, "too many failed logins; wait a minute");
        // Rounds up to whole seconds and never gives 0: 30.4 becomes 31, and 0.2 becomes 1.
        response.headers.emplace_back("Retry-After",
                                      std::to_string(static_cast<int>(retry_after) + 1));
        return response;
    }
    if (!SameSecret(body["password"].get_ref<const std::string&>(), options_.password)) {
        limiter_.Failed(request.remote_address, now);
        if (options_.log) {
            options_.log("operator page: a wrong password from " + request.remote_address);
        }
        return Error(403, "wrong password");
    }
    const std::string token = sessions_.Open(request.remote_address, now);
    // The session was opened at this same now under the same lock, so Find cannot return nullptr
    // here.
    const PageSession* session = sessions_.Find(token, now);
    if (options_.log) options_.log("operator page: logged in from " + request.remote_address);
    // The two secrets travel apart: the page's script reads the CSRF token from the body, while
    // HttpOnly keeps the session token out of its reach.
    HttpResponse response = Json(200, {{"csrf", session->csrf}});
    response.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + token +
                                                    "; Path=/; HttpOnly; SameSite=Strict" +
                                                    (options_.tls ? "; Secure" : ""));
    return response;
}

// Not being logged in is an ordinary answer with status 200, not an error. A page that was
// reloaded gets its CSRF token back here without a new login.
HttpResponse OperatorPage::SessionInfo(const HttpRequest& request) {
    const std::optional<PageSession> session = SessionOf(request);
    if (!session) return Json(200, {{"logged_in", false}});
    return Json(200, {{"logged_in", true}, {"csrf", session->csrf}});
}

HttpResponse OperatorPage::State(const HttpRequest& request) {
    TableQuery query;
    const auto offset = QueryNumber(request, "offset", 0);
    const auto limit = QueryNumber(request, "limit", kPageRows);
    if (!offset || !limit || *limit == 0 || *limit > kMaxPageRows) {
        return Error(400, "offset and limit must be numbers (limit 1 to 1000)");
    }
    query.offset = *offset;
    query.limit = *limit;
    if (const auto it = request.query.find("search"); it != request.query.end()) {
        query.search = it->second;
    }
    // The version is read before the state is gathered and its lock is released first, so the
    // answer carries a number no newer than the data beside it.
    return OnBotThread([this, query] {
        std::uint64_t version = 0;
        {
            const std::lock_guard lock(shared_->mutex);
            version = shared_->version;
        }
        return Json(200, StateJson(host_.bot().state(), query, Room(), version));
    });
}

HttpResponse OperatorPage::Tick(const nlohmann::json& body, const std::string& who) {
    const auto number = body.find("number");
    const auto ticked = body.find("ticked");
    if (number == body.end() || !number->is_number_integer() || ticked == body.end() ||
        !ticked->is_boolean()) {
        return Error(400, "a switch needs {\"number\": 1 to 21, \"ticked\": true or false}");
    }
    const auto n = number->get<long long>();
    // The range is tested before the number is narrowed to int and used as an index. A JSON number
    // too large for long long turns negative in the conversion and is refused as well.
    if (n < 1 || n > static_cast<long long>(kSwitchCount)) {
        return Error(400, "no switch has that number");
    }
    const bool tick = ticked->get<bool>();
    return OnBotThread([this, n, tick, who] {
        host_.bot().state().SetCheck(static_cast<int>(n), tick);
        if (options_.log) {
            options_.log(who + ": " + (tick ? "ticked" : "unticked") + " switch " +
                         std::to_string(n) + " (" +
                         std::string(kSwitches[static_cast<std::size_t>(n)].caption) + ")");
        }
        Committed();
        return Json(200, {{"ok", true}});
    });
}

// The page sends back the row as it was shown along with the new cells, and WriteEdit refuses when
// the row no longer fits. Two operators, or the operator and the room, thus do not silently
// overwrite each other; the loser gets a 409.
HttpResponse OperatorPage::Edit(const nlohmann::json& body, const std::string& who) {
    const auto row = body.find("row");
    // The keys must be known to exist before they are indexed below, because operator[] on a const
    // JSON object has undefined behaviour for a missing key.
    if (row == body.end() || !row->is_number_unsigned() || !body.contains("shown") ||
        !body.contains("cells")) {
        return Error(400,
                     "an edit needs {\"row\": n, \"shown\": [14 texts], \"cells\": [14 texts]}");
    }
    auto shown = RowOf(body["shown"]);
    auto cells = RowOf(body["cells"]);
    if (!shown || !cells) return Error(400, "shown and cells must be 14 texts each, without NUL");
    const auto position = row->get<std::size_t>();
    return OnBotThread([this, position, shown = std::move(*shown), cells = std::move(*cells), who] {
        MemberList& lst = host_.bot().state().lst;
        std::string changed;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (cells.cells[c] != shown.cells[c]) {
                changed += (changed.empty() ? "" : ", ") + std::string(kColumnCaptions[c]);
            }
        }
        std::vector<Column> cut;
        if (!form1::WriteEdit(lst, position, shown, cells, &cut)) {
            return Error(409,
                         "this row was changed or removed in the room since the page showed it; "
                         "nothing was written: open the row again");
        }
        if (options_.log && !changed.empty()) {
            options_.log(who + ": edited the row of " + std::string(shown[kHandle]) + " (" +
                         changed + ")");
        }
        if (options_.log) {
            for (const Column column : cut) {
                options_.log(who + ": " + std::string(kColumnCaptions[column]) + " of " +
                             std::string(shown[kHandle]) + " cut to " +
                             std::to_string(kMaxSlotCharacters) + " characters");
            }
        }
        // The edit already stands in memory at this point; journaled tells the page what the
        // commit returned.
        const bool on_disk = Committed();
        return Json(200, {{"ok", true}, {"journaled", on_disk}});
    });
}

HttpResponse OperatorPage::Remove(const nlohmann::json& body, const std::string& who) {
    const auto list = body.find("list");
    const auto position = body.find("position");
    const auto text = body.find("text");
    if (list == body.end() || !list->is_string() || position == body.end() ||
        !position->is_number_unsigned() || text == body.end() || !text->is_string()) {
        return Error(400,
                     "a removal needs {\"list\": \"banned\" or \"quotes\", \"position\": n, "
                     "\"text\": ...}");
    }
    const std::string name = list->get<std::string>();
    if (name != "banned" && name != "quotes") return Error(400, "no list has that name");
    const auto at = position->get<std::size_t>();
    std::string entry = text->get<std::string>();
    return OnBotThread([this, name, at, entry = std::move(entry), who] {
        BotState& state = host_.bot().state();
        // The name was checked before posting, so anything other than "banned" is "quotes" here.
        SortedList& target = name == "banned" ? state.List1 : state.List2;
        // Position and text go together, so a position that has gone stale after other removals
        // does not by itself decide which entry goes.
        if (!form1::RemoveEntry(target, at, entry)) {
            return Error(409, "that entry is no longer in the list; nothing was removed");
        }
        if (options_.log)
            options_.log(who + ": removed \"" + entry + "\" from the " + name + " list");
        const bool on_disk = Committed();
        return Json(200, {{"ok", true}, {"journaled", on_disk}});
    });
}

HttpResponse OperatorPage::Save(const std::string& who) {
    return OnBotThread([this, who] {
        if (options_.log) options_.log(who + ": saving the data files");
        if (!host_.bot().Save()) {
            return Error(500, "the save failed; the reason is in the bot's log");
        }
        Committed();
        return Json(200, {{"ok", true}});
    });
}

HttpResponse OperatorPage::Reload(const std::string& who) {
    // reload is an optional callback; calling an empty std::function would throw, so its absence
    // is answered first.
    if (!options_.reload) return Error(404, "this bot cannot read its settings again");
    return OnBotThread([this, who] {
        if (options_.log) options_.log(who + ": reading the settings again");
        return Json(200, {{"ok", true}, {"report", options_.reload()}});
    });
}

HttpResponse OperatorPage::Snapshot() {
    // Building the whole archive in one task on the bot's thread gives all three files from the
    // same moment.
    return OnBotThread([this] {
        HttpResponse response;
        response.content_type = "application/x-tar";
        response.body = DataFilesArchive(host_.bot().state());
        response.headers.emplace_back("Content-Disposition",
                                      "attachment; filename=\"infobot-data.tar\"");
        return response;
    });
}

RoomView OperatorPage::Room() {
    RoomView view;
    // Without a room the view keeps its defaults, and the client is not asked for.
    if (host_.room() == nullptr) return view;
    const client::SimClient& client = host_.client();
    view.connected = client.chat_window() != 0;
    view.title = client.room_title();
    view.people = client.people();
    const auto& transcript = client.transcript();
    // Keeps the last kRoomLines lines. The comparison comes first because the sizes are unsigned
    // and a short transcript would make the subtraction wrap around.
    const std::size_t first = transcript.size() > kRoomLines ? transcript.size() - kRoomLines : 0;
    for (std::size_t i = first; i < transcript.size(); ++i) {
        view.lines.emplace_back(transcript[i].sender, transcript[i].text);
    }
    return view;
}

// Call this on the bot's thread after each change made for the page. The listeners are told even
// when the commit returns false, since the state in memory has changed either way.
bool OperatorPage::Committed() {
    const bool on_disk = host_.bot().TryCommitChanges();
    if (after_change) after_change();
    // dirty_ must be set before the look: it carries changes the digest does not show and lifts
    // the rate limit, so open pages hear of the change now instead of at a later timer call.
    dirty_ = true;
    LookForChanges();
    return on_disk;
}

}  // namespace infobot::operator_page
