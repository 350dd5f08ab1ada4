#include "web/win32_page_fetch.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "common/text.h"
#include "web/fetch_budget.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>

namespace infobot {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Handle {
    HINTERNET h = nullptr;
    explicit Handle(HINTERNET handle) : h(handle) {}
    ~Handle() {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 20));
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

bool IsWebAddress(const std::string& url) {
    return StartsWith(LCase(url), "http://") || StartsWith(LCase(url), "https://");
}

// Returns text without the control characters that would end a header line early.
std::string HeaderValue(std::string_view text) {
    std::string value;
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) value.push_back(ch);
    }
    return value;
}

// A page cut off (by the limit or a failed read) may end inside a UTF-8 character; that
// alone must not make the whole page read as Windows-1252.
void DropCutCharacter(std::string& bytes) {
    const std::size_t whole = Utf8PrefixLength(bytes, bytes.size());
    if (whole < bytes.size() && IsValidUtf8(std::string_view(bytes).substr(0, whole))) {
        bytes.resize(whole);
    }
}

// Some WinHTTP implementations (wine's) pass on the socket's own time-out code.
constexpr DWORD kSocketTimedOut = 10060;  // WSAETIMEDOUT

bool IsTimeout(DWORD error) { return error == ERROR_WINHTTP_TIMEOUT || error == kSocketTimedOut; }

std::string ErrorText(DWORD error) {
    if (IsTimeout(error)) return "the server did not answer in time";
    switch (error) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "the host name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "could not connect to the server";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "the connection failed";
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return "a redirect could not be followed";
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return "not a valid address";
        default:
            return "WinHTTP error " + std::to_string(error);
    }
}

// Each blocking step may take its own limit, but never past the deadline.
void SetTimeouts(HINTERNET request, const FetchLimits& limits, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    const auto cap = [&](milliseconds limit) {
        return static_cast<int>(std::clamp<long long>(std::min(limit, left).count(), 1, INT32_MAX));
    };
    const int idle = cap(std::chrono::duration_cast<milliseconds>(limits.idle));
    WinHttpSetTimeouts(request, cap(left), cap(limits.connect), idle, idle);
}

}  // namespace

std::string WinHttpFetcher::GetPage(const std::string& url) {
    return Fetch(url, {limits_.total, ""}).body;
}

FetchResult WinHttpFetcher::Fetch(const std::string& url, const FetchOptions& options) {
    FetchResult result = FetchOnce(url, options);
    last_error_ = FailureReason(result);
    return result;
}

FetchResult WinHttpFetcher::FetchOnce(const std::string& url, const FetchOptions& options) {
    FetchResult result;
    if (!IsWebAddress(url)) {
        result.error = "not an http or https address";
        return result;
    }
    if (options.time_limit.count() <= 0) {
        result.error = "no time left for the fetch";
        return result;
    }
    const auto start = Clock::now();
    const auto deadline = start + options.time_limit;
    std::string bytes;
    DWORD failure = 0;
    bool too_large = false;
    {
        // No agent name: no User-Agent header. No proxy, whatever the system names.
        const std::wstring agent = Wide(HeaderValue(options.user_agent));
        const Handle session(WinHttpOpen(agent.empty() ? nullptr : agent.c_str(),
                                         WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, 0));
        const std::wstring address = Wide(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (session.h == nullptr ||
            WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts) ==
                FALSE) {
            result.error = ErrorText(GetLastError());
            return result;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        // The fragment is the reader's business, never the server's.
        if (const auto hash = path.find(L'#'); hash != std::wstring::npos) path.resize(hash);
        if (path.empty()) path = L"/";
        const Handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
        const DWORD flags = WINHTTP_FLAG_REFRESH |
                            (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
        const Handle request(connection.h == nullptr
                                 ? nullptr
                                 : WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr,
                                                      WINHTTP_NO_REFERER,
                                                      WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
        if (request.h == nullptr) {
            result.error = ErrorText(GetLastError());
            return result;
        }
        // Redirects as the Linux build follows them: up to 10, between http and https.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
        WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        DWORD redirects = 10;
        WinHttpSetOption(request.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                         sizeof redirects);
        SetTimeouts(request.h, limits_, deadline);
        static constexpr wchar_t kHeaders[] = L"Cache-Control: no-cache\r\nPragma: no-cache";
        if (WinHttpSendRequest(request.h, kHeaders, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA,
                               0, 0, 0) == FALSE ||
            WinHttpReceiveResponse(request.h, nullptr) == FALSE) {
            failure = GetLastError();
        } else {
            DWORD status = 0, size = sizeof status;
            WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                WINHTTP_NO_HEADER_INDEX);
            result.status = static_cast<int>(status);
            char buffer[16384];
            for (;;) {
                if (Clock::now() >= deadline) {
                    failure = ERROR_WINHTTP_TIMEOUT;
                    break;
                }
                SetTimeouts(request.h, limits_, deadline);
                // A read waits for its whole buffer: ask only for what has come.
                DWORD waiting = 0, read = 0;
                if (WinHttpQueryDataAvailable(request.h, &waiting) == FALSE ||
                    (waiting > 0 &&
                     WinHttpReadData(request.h, buffer, std::min<DWORD>(waiting, sizeof buffer),
                                     &read) == FALSE)) {
                    failure = GetLastError();
                    break;
                }
                if (read == 0) break;
                const std::size_t room = limits_.max_body - bytes.size();
                bytes.append(buffer, std::min<std::size_t>(read, room));
                if (read > room) {
                    too_large = true;
                    break;
                }
            }
        }
    }
    result.spent = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (too_large) {
        result.error = "the page is larger than " + std::to_string(limits_.max_body) + " bytes";
        DropCutCharacter(bytes);
    } else if (failure != 0) {
        result.error = ErrorText(failure);
        // Half a page from a server that ran out the clock is no answer: nothing is kept.
        // A failure part-way otherwise keeps what was read before it.
        if (IsTimeout(failure) && result.spent + milliseconds(100) >= options.time_limit) {
            result.error =
                "no complete answer within the limit of " + DurationText(options.time_limit);
            bytes.clear();
        }
        DropCutCharacter(bytes);
    }
    result.body = DecodeText(bytes);
    return result;
}

}  // namespace infobot
