/*
 * Downloads a page with synchronous WinHTTP GET requests, following redirects itself so that each
 * target's address can be checked. GetPage goes through Fetch, which calls FetchOnce and records
 * the failure reason in last_error_. FetchOnce opens one session and loops over hops: split the
 * address, resolve the host, send, then either take the Location header as the next address or
 * read the body and stop. Trouble inside the loop is noted in local variables; after the handles
 * are closed, these decide the error text and how much of the body is kept.
 */
#include "web/win32_page_fetch.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "web/fetch_budget.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace infobot {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Owns one WinHTTP handle and closes it at the end of its scope. A null handle is accepted, so the
// result of an open call can go straight in and be tested afterwards. Copying is barred because
// two owners would close the same handle twice.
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
    // The Windows call takes its length as an int, so at most 1,048,576 bytes are converted and
    // the rest is left out. The first call only measures; the second fills the string.
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 20));
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    // The same limit as in Wide, here counted in UTF-16 units.
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 20));
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    }
    return out;
}

// Upper-case schemes pass too. Redirect targets are held to the same test, so a Location with
// another scheme ends the fetch.
bool IsWebAddress(const std::string& url) {
    return StartsWith(LCase(url), "http://") || StartsWith(LCase(url), "https://");
}

// Returns text without the control characters that would end a header line early.
std::string HeaderValue(std::string_view text) {
    std::string value;
    for (const char ch : text) {
        // Compared as unsigned, bytes from 0x80 up are kept, so UTF-8 text stays whole.
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) value.push_back(ch);
    }
    return value;
}

// A page cut off (by the limit or a failed read) may end inside a UTF-8 character; that
// alone must not make the whole page read as Windows-1252.
void DropCutCharacter(std::string& bytes) {
    // The bytes before the cut must be valid UTF-8 as well; a page with other invalid bytes there
    // is left as it is.
    const std::size_t whole = Utf8PrefixLength(bytes, bytes.size());
    if (whole < bytes.size() && IsValidUtf8(std::string_view(bytes).substr(0, whole))) {
        bytes.resize(whole);
    }
}

// Some WinHTTP implementations (wine's) pass on the socket's own time-out code.
constexpr DWORD kSocketTimedOut = 10060;  // WSAETIMEDOUT

bool IsTimeout(DWORD error) { return error == ERROR_WINHTTP_TIMEOUT || error == kSocketTimedOut; }

// Time-outs are sorted out first so that both codes for them give the same text. Codes without a
// text of their own keep their number.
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
        // The floor of 1 matters once the deadline has passed: WinHTTP takes a time-out of 0 as no
        // limit at all. With 3,000 ms left, a 10,000 ms limit becomes 3,000.
        return static_cast<int>(std::clamp<long long>(std::min(limit, left).count(), 1, INT32_MAX));
    };
    const int idle = cap(std::chrono::duration_cast<milliseconds>(limits.idle));
    // The order is resolve, connect, send, receive. Resolving has no limit of its own and gets all
    // the time left.
    WinHttpSetTimeouts(request, cap(left), cap(limits.connect), idle, idle);
}

// The addresses a host name stands for, as text; a numeric host is its own address. Empty
// when it cannot be resolved (WinHTTP then fails on its own).
std::vector<std::string> AddressesOf(const std::string& host) {
    std::vector<std::string> out;
    WSADATA data;
    // Winsock counts its start-ups, so each successful one needs the WSACleanup at the end, also
    // when the lookup fails.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return out;
    addrinfo hints{};
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            // The two families keep their address bytes at different places in the structure. The
            // pointer is used only after the family test below.
            const void* bytes = a->ai_family == AF_INET
                                    ? static_cast<const void*>(
                                          &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                                    : static_cast<const void*>(
                                          &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
            if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
                inet_ntop(a->ai_family, bytes, text, sizeof text) != nullptr) {
                out.emplace_back(text);
            }
        }
        freeaddrinfo(found);
    }
    WSACleanup();
    return out;
}

// Where each request of a fetch connected, told by WinHTTP after it connects.
void CALLBACK NoteConnection(HINTERNET /*handle*/, DWORD_PTR context, DWORD status, void* info,
                             DWORD /*length*/) {
    // For this status info is the server's IP address as wide text, and context is the string that
    // the send call was given. A later connection of the same request overwrites an earlier one.
    if (status != WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER || info == nullptr) return;
    *reinterpret_cast<std::string*>(context) = Narrow(static_cast<const wchar_t*>(info));
}

// Other 3xx answers, 304 for one, are not followed but read as the page.
bool IsRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a Location header leads to from base: absolute, from the host's root, or
// beside base's path.
std::wstring Resolve(const std::wstring& base, const std::wstring& location) {
    // Relies on base holding "://", which FetchOnce ensures by passing on only addresses that
    // IsWebAddress accepted.
    if (location.find(L"://") != std::wstring::npos) return location;
    const std::size_t host_at = base.find(L"://") + 3;
    if (location.rfind(L"//", 0) == 0) return base.substr(0, host_at - 2) + location;
    const std::size_t path_at = std::min(base.find_first_of(L"/?#", host_at), base.size());
    if (location.rfind(L"/", 0) == 0) return base.substr(0, path_at) + location;
    std::wstring dir = base.substr(0, std::min(base.find_first_of(L"?#", path_at), base.size()));
    const std::size_t slash = dir.rfind(L'/');
    dir = slash != std::wstring::npos && slash >= path_at ? dir.substr(0, slash + 1) : dir + L"/";
    return dir + location;
}

}  // namespace

// The error is not returned here, but Fetch has stored it, so it can still be told from
// last_error_.
std::string WinHttpFetcher::GetPage(const std::string& url) {
    return Fetch(url, {limits_.total, ""}).body;
}

FetchResult WinHttpFetcher::Fetch(const std::string& url, const FetchOptions& options) {
    FetchResult result = FetchOnce(url, options);
    // Set after each fetch, so a good page clears the reason left by an earlier failure.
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
    // Fixed once, before the first hop: redirects use up the same time and do not start it anew.
    const auto deadline = start + options.time_limit;
    std::string bytes;
    DWORD failure = 0;
    bool too_large = false;
    std::string refused;  // the private address a redirect led to
    {
        // No agent name: no User-Agent header. No proxy, whatever the system names.
        const std::wstring agent = Wide(HeaderValue(options.user_agent));
        const Handle session(WinHttpOpen(agent.empty() ? nullptr : agent.c_str(),
                                         WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, 0));
        if (session.h == nullptr) {
            result.error = ErrorText(GetLastError());
            return result;
        }
        // Redirects as the Linux build follows them: up to 10, between http and https, each
        // one's address checked before it is asked anything.
        constexpr int kMostRedirects = 10;
        std::wstring address = Wide(url);
        // Set on the first hop only. A fetch that began at a private address may be redirected to
        // private ones; one that began elsewhere may not.
        bool first_private = false;
        for (int hop = 0;; ++hop) {
            URL_COMPONENTS parts{};
            parts.dwStructSize = sizeof parts;
            // A length of -1 with a null pointer makes WinHttpCrackUrl point into address instead
            // of copying. The parts are not null-terminated and hold only while address is
            // unchanged, hence the copies in host and path.
            parts.dwHostNameLength = static_cast<DWORD>(-1);
            parts.dwUrlPathLength = static_cast<DWORD>(-1);
            parts.dwExtraInfoLength = static_cast<DWORD>(-1);
            if (WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts) ==
                FALSE) {
                // On the first hop the caller's address is at fault and keeps its own error; later
                // it is the redirect's.
                failure = hop == 0 ? GetLastError() : ERROR_WINHTTP_REDIRECT_FAILED;
                break;
            }
            const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
            std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
            path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
            // The fragment is the reader's business, never the server's.
            if (const auto hash = path.find(L'#'); hash != std::wstring::npos) path.resize(hash);
            if (path.empty()) path = L"/";
            const std::vector<std::string> addresses = AddressesOf(Narrow(host));
            if (hop > 0 && !first_private) {
                for (const std::string& ip : addresses) {
                    // One private address among several is enough to refuse the host, as the
                    // connection could pick any of them.
                    if (is_private_(ip)) refused = ip;
                }
                if (!refused.empty()) break;
            }
            const Handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
            const DWORD flags = WINHTTP_FLAG_REFRESH |
                                (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
            // A failed connect is passed on as null, so the one test below covers both calls and
            // GetLastError still tells of the one that failed.
            const Handle request(connection.h == nullptr
                                     ? nullptr
                                     : WinHttpOpenRequest(connection.h, L"GET", path.c_str(),
                                                          nullptr, WINHTTP_NO_REFERER,
                                                          WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
            if (request.h == nullptr) {
                failure = GetLastError();
                break;
            }
            // WinHTTP would otherwise follow redirects inside the send and receive calls, past the
            // address checks of this loop.
            DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
            WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
            std::string connected;
            // Must be in place before the send, during which the connection is made. The context
            // given to WinHttpSendRequest is what carries connected to the callback.
            WinHttpSetStatusCallback(request.h, &NoteConnection,
                                     WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER, 0);
            SetTimeouts(request.h, limits_, deadline);
            static constexpr wchar_t kHeaders[] = L"Cache-Control: no-cache\r\nPragma: no-cache";
            // The length -1 tells WinHTTP that the header text is null-terminated.
            if (WinHttpSendRequest(request.h, kHeaders, static_cast<DWORD>(-1),
                                   WINHTTP_NO_REQUEST_DATA, 0, 0,
                                   reinterpret_cast<DWORD_PTR>(&connected)) == FALSE ||
                WinHttpReceiveResponse(request.h, nullptr) == FALSE) {
                // Read before leaving the loop, since closing the handles may change the last
                // error.
                failure = GetLastError();
                break;
            }
            // Where it really went: a name may resolve anew between the check and the
            // connection.
            if (hop == 0) {
                // Without a reported address the resolved ones decide, and a single private one
                // makes the start count as private.
                first_private = connected.empty()
                                    ? std::any_of(addresses.begin(), addresses.end(), is_private_)
                                    : is_private_(connected);
            } else if (!first_private && !connected.empty() && is_private_(connected)) {
                // The answer is dropped before its status or body is read.
                refused = connected;
                break;
            }
            DWORD status = 0, size = sizeof status;
            WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                WINHTTP_NO_HEADER_INDEX);
            // Each hop overwrites this, so when a later hop gets no answer the status of the
            // redirect before it remains.
            result.status = static_cast<int>(status);
            wchar_t location[2048] = {};
            DWORD location_size = sizeof location;
            // A redirect status without a readable Location is treated as the final page and its
            // body is read below.
            if (IsRedirect(status) &&
                WinHttpQueryHeaders(request.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                    location, &location_size, WINHTTP_NO_HEADER_INDEX) != FALSE) {
                address = Resolve(address, location);
                // Hop 0 is the original request, so ten redirects are followed and an eleventh
                // fails.
                if (hop == kMostRedirects || !IsWebAddress(Narrow(address))) {
                    failure = ERROR_WINHTTP_REDIRECT_FAILED;
                    break;
                }
                // Closes this hop's request and connection; the session serves the next hop.
                continue;
            }
            char buffer[16384];
            for (;;) {
                if (Clock::now() >= deadline) {
                    failure = ERROR_WINHTTP_TIMEOUT;
                    break;
                }
                // Set anew for each read because the time left keeps shrinking.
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
                // Nothing waiting means the body is complete: the read is skipped and read stays
                // 0.
                if (read == 0) break;
                // bytes never exceeds max_body, so this cannot wrap below zero. With a limit of
                // 100 and 90 bytes held, a read of 16 adds 10 and marks the page too large; a page
                // of exactly 100 passes.
                const std::size_t room = limits_.max_body - bytes.size();
                bytes.append(buffer, std::min<std::size_t>(read, room));
                if (read > room) {
                    too_large = true;
                    break;
                }
            }
            break;
        }
    }
    result.spent = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    // A refused redirect comes first and takes back the status of the hop that led there, as if no
    // response had come.
    if (!refused.empty()) {
        result.error = "refused a redirect to the private address " + refused;
        result.status = 0;
    } else if (too_large) {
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
    // Decoding comes after the cut character is dropped, because the broken end could change how
    // the whole text is read. A body and an error may be returned together.
    result.body = DecodeText(bytes);
    return result;
}

}  // namespace infobot
