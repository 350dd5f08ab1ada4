#include "web/get_page.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/text.h"
#include "web/curl_library.h"
#include "web/fetch_budget.h"

namespace infobot {
namespace {

struct Body {
    std::string bytes;
    std::size_t limit = 0;
};

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const std::size_t length = size * count;
    const std::size_t room = body.limit - body.bytes.size();
    body.bytes.append(data, length < room ? length : room);
    // Returning less than length makes curl stop: the page is over the limit.
    return length <= room ? length : 0;
}

// A page cut off (by the limit or a failed read) may end inside a UTF-8 character; that
// alone must not make the whole page read as Windows-1252.
void DropCutCharacter(std::string& bytes) {
    const std::size_t whole = Utf8PrefixLength(bytes, bytes.size());
    if (whole < bytes.size() && IsValidUtf8(std::string_view(bytes).substr(0, whole))) {
        bytes.resize(whole);
    }
}

// Returns text without the control characters that would end a header line early.
std::string HeaderValue(std::string_view text) {
    std::string value;
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) value.push_back(ch);
    }
    return value;
}

bool IsWebAddress(const std::string& url) {
    return StartsWith(LCase(url), "http://") || StartsWith(LCase(url), "https://");
}

// Where the requests of one fetch went: each one's address is checked after connecting and
// before the request is sent, so a host name that resolves to a private address is caught.
struct AddressGuard {
    CurlFetcher::AddressCheck is_private = IsPrivateAddress;
    int requests = 0;
    bool first_private = false;
    std::string refused;  // the private address a redirect led to
};

int CheckAddress(void* user, char* primary_ip, char* /*local_ip*/, int /*primary_port*/,
                 int /*local_port*/) {
    auto& guard = *static_cast<AddressGuard*>(user);
    const std::string_view ip = primary_ip != nullptr ? primary_ip : "";
    if (guard.requests++ == 0) {
        guard.first_private = guard.is_private(ip);
        return CURL_PREREQFUNC_OK;
    }
    if (!guard.first_private && guard.is_private(ip)) {
        guard.refused = std::string(ip);
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

struct CurlDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct SlistDeleter {
    const CurlLibrary* curl;
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

}  // namespace

CurlFetcher::CurlFetcher(FetchLimits limits, AddressCheck is_private)
    : limits_(limits), is_private_(is_private) {}

CurlFetcher::~CurlFetcher() = default;

std::string CurlFetcher::GetPage(const std::string& url) {
    return Fetch(url, {limits_.total, ""}).body;
}

// Returns whether a time-out was the total limit's rather than the connect or idle limit's.
bool CurlFetcher::RanOutTheClock(std::chrono::milliseconds spent,
                                 const FetchOptions& options) const {
    const auto limit = options.time_limit;
    // curl's clock and ours differ by a little.
    return (limit < limits_.connect && limit < limits_.idle) ||
           spent + std::chrono::milliseconds(100) >= limit;
}

FetchResult CurlFetcher::Fetch(const std::string& url, const FetchOptions& options) {
    FetchResult result = FetchOnce(url, options);
    last_error_ = FailureReason(result);
    return result;
}

FetchResult CurlFetcher::FetchOnce(const std::string& url, const FetchOptions& options) {
    FetchResult result;
    if (!IsWebAddress(url)) {
        result.error = "not an http or https address";
        return result;
    }
    if (options.time_limit.count() <= 0) {
        result.error = "no time left for the fetch";
        return result;
    }
    std::string unavailable;
    const CurlLibrary* c = OpenCurlLibrary(unavailable);
    if (c == nullptr) {
        result.error = unavailable;
        return result;
    }
    const std::unique_ptr<CURL, CurlDeleter> curl(c->easy_init(), CurlDeleter{c});
    if (!curl) {
        result.error = "could not start a transfer";
        return result;
    }

    // An empty "User-Agent:" makes curl send no such header at all.
    const std::string agent = "User-Agent: " + HeaderValue(options.user_agent);
    curl_slist* list = nullptr;
    for (const char* header : {options.user_agent.empty() ? "User-Agent:" : agent.c_str(),
                               "Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* grown = c->slist_append(list, header);
        if (grown == nullptr) {
            c->slist_free_all(list);
            result.error = "out of memory";
            return result;
        }
        list = grown;
    }
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list, SlistDeleter{c});

    Body body;
    body.limit = limits_.max_body;
    char reason[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    c->easy_setopt(h, CURLOPT_URL, url.c_str());
    c->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    c->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    AddressGuard guard;
    guard.is_private = is_private_;
    // A libcurl too old to tell where a redirect went gets no redirect followed.
    const bool guarded = c->easy_setopt(h, CURLOPT_PREREQFUNCTION, &CheckAddress) == CURLE_OK &&
                         c->easy_setopt(h, CURLOPT_PREREQDATA, &guard) == CURLE_OK;
    c->easy_setopt(h, CURLOPT_FOLLOWLOCATION, guarded ? 1L : 0L);
    c->easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // An empty proxy also overrides any proxy named in the environment.
    c->easy_setopt(h, CURLOPT_PROXY, "");
    c->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    c->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
    c->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    c->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.idle.count()));
    c->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()));
    // Time-outs by signal do not mix with the page server's threads or the window's loop.
    c->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    c->easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendBody);
    c->easy_setopt(h, CURLOPT_WRITEDATA, &body);
    c->easy_setopt(h, CURLOPT_ERRORBUFFER, reason);

    // The network is the one place where real time is measured: the caller's budget is
    // spent by what the fetch really took.
    const auto start = std::chrono::steady_clock::now();
    const CURLcode code = c->easy_perform(h);
    result.spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    long status = 0;
    c->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);

    if (code != CURLE_OK) {
        result.error = reason[0] != '\0' ? reason : c->easy_strerror(code);
        if (!guard.refused.empty()) {
            result.error = "refused a redirect to the private address " + guard.refused;
        }
        if (code == CURLE_WRITE_ERROR && body.bytes.size() >= body.limit) {
            result.error = "the page is larger than " + std::to_string(body.limit) + " bytes";
        }
        // Half a page from a server that ran out the clock is no answer: nothing is kept.
        // A failure part-way otherwise keeps what was read before it.
        if (code == CURLE_OPERATION_TIMEDOUT && RanOutTheClock(result.spent, options)) {
            result.error =
                "no complete answer within the limit of " + DurationText(options.time_limit);
            body.bytes.clear();
        }
        DropCutCharacter(body.bytes);
    }
    result.body = DecodeText(body.bytes);
    return result;
}

}  // namespace infobot
