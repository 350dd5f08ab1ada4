#include "web/get_page.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "bot/text.h"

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

bool IsWebAddress(const std::string& url) {
    return StartsWith(LCase(url), "http://") || StartsWith(LCase(url), "https://");
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

CurlFetcher::CurlFetcher(FetchLimits limits) : limits_(limits) {
    // curl wants its global set-up done once, before any handle, and never undone early.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

CurlFetcher::~CurlFetcher() = default;

std::string CurlFetcher::GetPage(const std::string& url) {
    last_error_.clear();
    if (!IsWebAddress(url)) {
        last_error_ = "not an http or https address";
        return {};
    }
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        last_error_ = "libcurl could not start";
        return {};
    }

    curl_slist* list = nullptr;
    for (const char* header : {"User-Agent:", "Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* grown = curl_slist_append(list, header);
        if (grown == nullptr) {
            curl_slist_free_all(list);
            last_error_ = "out of memory";
            return {};
        }
        list = grown;
    }
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    Body body;
    body.limit = limits_.max_body;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // An empty proxy also overrides any proxy named in the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.idle.count()));
    // Time-outs by signal do not mix with the page server's threads or the window's loop.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

    // A failure part-way keeps what was read before it, and a failure before any data
    // leaves the body empty.
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        DropCutCharacter(body.bytes);
        if (body.bytes.size() >= body.limit) {
            last_error_ = "the page is larger than " + std::to_string(body.limit) + " bytes";
        } else {
            last_error_ = *error != '\0' ? error : curl_easy_strerror(result);
        }
    } else if (long status = 0;
               curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 400) {
        last_error_ = "HTTP " + std::to_string(status);
    }
    return DecodeText(body.bytes);
}

}  // namespace infobot
