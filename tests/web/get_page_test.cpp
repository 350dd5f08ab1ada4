/*
 * Tests CurlFetcher over real loopback connections: what it returns, what it sends, which
 * addresses it will go to, and when it gives up. Most tests start a PageServer whose handler plays
 * the site, fetch from it, and compare the body; where the request itself matters, the handler
 * keeps a copy in LastRequest. SilentPort plays a server that hangs. IsPrivateAddress, on which
 * the redirect rule rests, is also checked directly.
 */
#include "web/get_page.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "sample_site/page_server.h"
#include "web/weather_mod.h"

namespace infobot {
namespace {

using std::chrono::steady_clock;

// Short limits, so that a failing fetch costs a test little time.
constexpr FetchLimits kQuick{std::chrono::milliseconds(1000), std::chrono::seconds(1), 1 << 20};

// Remembers the last request a page server saw.
class LastRequest {
public:
    // The lock allows the handler to store a request on one thread while the test reads it on
    // another. Each call replaces the request before it.
    void Keep(const PageRequest& request) {
        const std::lock_guard lock(mutex_);
        request_ = request;
    }
    // Returns a copy, so the caller can go on using it after the lock is released. Empty until a
    // request has been kept.
    std::optional<PageRequest> Get() const {
        const std::lock_guard lock(mutex_);
        return request_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<PageRequest> request_;
};

std::string Url(const PageServer& server, const std::string& path) {
    return "http://" + server.host() + path;
}

// A port on loopback that accepts connections (the kernel completes them) and never
// answers: a hung server.
class SilentPort {
public:
    // ipv4 in host order; anything in 127/8 is this machine.
    explicit SilentPort(std::uint32_t ipv4 = INADDR_LOOPBACK)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(ipv4);
        socklen_t size = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        // The port in the address is still zero, so bind takes a free one, and getsockname then
        // writes the chosen port back into the address. If a step fails, port_ stays 0, which the
        // tests check before they use it.
        if (::bind(fd_, generic, size) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, generic, &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentPort() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST(GetPage, ReturnsTheBodyReadAsUtf8ElseWindows1252) {
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    } const cases[] = {
        {"plain", "<html>hello</html>", "<html>hello</html>"},
        {"utf-8 stays", "caf\xC3\xA9 \xC2\xBA", "caf\xC3\xA9 \xC2\xBA"},
        {"windows-1252 is converted", "caf\xE9 \x93quoted\x94",
         "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"empty body", "", ""},
        {"longer than any buffer", std::string(100000, 'x'), std::string(100000, 'x')},
    };
    // A lone \xE9 is not valid UTF-8, so that body is read as Windows-1252 and its \x93 and \x94
    // become curly quotes. The body that is already UTF-8 must come back byte for byte.
    for (const Case& c : cases) {
        PageServer server([&](const PageRequest&) {
            return PageResponse{200, c.body, "text/html"};
        });
        ASSERT_TRUE(server.ok());
        CurlFetcher fetcher(kQuick);
        EXPECT_EQ(fetcher.GetPage(Url(server, "/page")), c.expected) << c.name;
    }
}

TEST(GetPage, ReturnsTheBodyOfAnErrorPageLikeAnyOther) {
    PageServer server([](const PageRequest&) {
        return PageResponse{404, "no such page", "text/html"};
    });
    CurlFetcher fetcher(kQuick);
    EXPECT_EQ(fetcher.GetPage(Url(server, "/missing")), "no such page");
}

TEST(GetPage, SendsNoUserAgentAndAsksForNothingCached) {
    LastRequest last;
    PageServer server([&](const PageRequest& request) {
        last.Keep(request);
        return PageResponse{};
    });
    CurlFetcher fetcher(kQuick);
    fetcher.GetPage(Url(server, "/page"));
    const auto request = last.Get();
    ASSERT_TRUE(request);
    // Header names are looked up in lower case.
    EXPECT_EQ(request->headers.count("user-agent"), 0U);
    EXPECT_EQ(request->headers.at("cache-control"), "no-cache");
    EXPECT_EQ(request->headers.at("pragma"), "no-cache");
}

TEST(GetPage, ChatInputStaysInsideThePathItIsPutInto) {
    LastRequest last;
    PageServer server([&](const PageRequest& request) {
        last.Keep(request);
        return PageResponse{200, "ok", "text/html"};
    });
    CurlFetcher fetcher(kQuick);
    const struct Case {
        const char* zip;
        const char* target;
    } cases[] = {
        {"10001", "/weather/local/10001"},
        {"1 2", "/weather/local/1%202"},
        {"../../etc?x=1#top", "/weather/local/..%2F..%2Fetc%3Fx%3D1%23top"},
        {"@other.example:80/", "/weather/local/%40other.example%3A80%2F"},
        {"%41", "/weather/local/%2541"},
    };
    // The target is the address as sent, the path is the same after decoding, so the path must
    // give back exactly what was typed. "1 2" goes out as "1%202". "%41" goes out as "%2541" and
    // is read back as "%41", not as "A". Slashes, "?", "#" and "@" are encoded too, so they cannot
    // end the path segment or name another host.
    for (const Case& c : cases) {
        EXPECT_EQ(fetcher.GetPage(WeatherAddress(server.host(), c.zip)), "ok") << c.zip;
        const auto request = last.Get();
        ASSERT_TRUE(request) << c.zip;
        EXPECT_EQ(request->target, c.target);
        EXPECT_EQ(request->path, "/weather/local/" + std::string(c.zip));
    }
}

TEST(GetPage, FollowsRedirectsOnlyToWebAddresses) {
    PageServer server([](const PageRequest& request) {
        if (request.path == "/here") return PageResponse{200, "moved here", "text/html"};
        // Any path but /here is answered with a redirect. The body sent with it must not reach the
        // caller, whether the redirect is followed or not.
        const std::string to = request.path == "/to-web" ? "/here" : "file:///etc/hostname";
        return PageResponse{302, "redirect body", "text/html", {{"Location", to}}};
    });
    CurlFetcher fetcher(kQuick);
    EXPECT_EQ(fetcher.GetPage(Url(server, "/to-web")), "moved here");
    EXPECT_EQ(fetcher.GetPage(Url(server, "/to-file")), "");
}

TEST(GetPage, RefusesARedirectFromAPublicAddressToAPrivateOne) {
    // 127.0.0.1 stands in for a service on the internet; 127.0.0.2, where a port listens,
    // for a machine of the bot's own network.
    const auto public_is_127_0_0_1 = [](std::string_view ip) {
        return ip != "127.0.0.1" && IsPrivateAddress(ip);
    };
    // 0x7F000002 is 127.0.0.2. The port really accepts connections, so a fetch that went there
    // would end in a timeout, not in the refusal expected below.
    SilentPort inside(0x7F000002);
    ASSERT_NE(inside.port(), 0);
    const std::string inside_url = "http://127.0.0.2:" + std::to_string(inside.port()) + "/admin";
    PageServer server([&](const PageRequest& request) {
        if (request.path == "/here") return PageResponse{200, "moved here", "text/html"};
        const std::string to = request.path == "/outside" ? "/here" : inside_url;
        return PageResponse{302, "redirect body", "text/html", {{"Location", to}}};
    });
    CurlFetcher guarded(kQuick, public_is_127_0_0_1);
    const FetchResult inward = guarded.Fetch(Url(server, "/inward"), {});
    EXPECT_EQ(inward.body, "");
    EXPECT_EQ(inward.error, "refused a redirect to the private address 127.0.0.2");
    // A redirect between public addresses is followed.
    EXPECT_EQ(guarded.GetPage(Url(server, "/outside")), "moved here");
    // A site configured on a private address may send the bot to another one: the sample
    // pages and tests on loopback.
    CurlFetcher plain(kQuick);
    // Without the replaced check the first address is private as well, so the redirect is
    // followed. The fetch then fails on the silent port, and the error must be something other
    // than a refusal.
    const FetchResult local = plain.Fetch(Url(server, "/inward"), {});
    EXPECT_FALSE(local.ok());
    EXPECT_EQ(local.error.find("refused"), std::string::npos) << local.error;
}

TEST(GetPage, TellsPrivateAddresses) {
    const struct {
        const char* ip;
        bool is_private;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"172.15.0.1", false},
        {"192.168.1.1", true},
        {"192.169.1.1", false},
        {"169.254.169.254", true},
        {"0.0.0.0", true},
        {"8.8.8.8", false},
        {"93.184.216.34", false},
        {"::1", true},
        {"::", true},
        {"fc00::1", true},
        {"fdff:1::2", true},
        {"fe80::1", true},
        {"fe80::1%eth0", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"2001:db8::1", false},
        {"2606:4700::6810:84e5", false},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"::ffff:7f00:1", true},
        {"0:0:0:0:0:ffff:c0a8:101", true},
        {"[::1]", true},
        {"", true},
        {"localhost", true},
        {"1.2.3", true},
        {"256.1.1.1", true},
        {"1::2::3", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPrivateAddress(c.ip), c.is_private) << c.ip;
}

TEST(GetPage, IsEmptyWhenThePageCannotBeHad) {
    int closed_port = 0;
    {
        // Lives only for this block: once it is destroyed, its port is known and nobody listens
        // there.
        PageServer gone([](const PageRequest&) { return PageResponse{}; });
        closed_port = gone.port();
    }
    const std::string cases[] = {
        "http://127.0.0.1:" + std::to_string(closed_port) + "/",  // nothing listens
        "file:///etc/hostname",                                   // not a web address
        "ftp://127.0.0.1/",
        "gopher://127.0.0.1/",
        "",
        "http://",
        "not a url",
    };
    CurlFetcher fetcher(kQuick);
    for (const std::string& url : cases) {
        const auto start = steady_clock::now();
        EXPECT_EQ(fetcher.GetPage(url), "") << url;
        EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2)) << url;
    }
}

TEST(GetPage, AServerThatNeverAnswersCostsAtMostTheIdleTime) {
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    CurlFetcher fetcher(kQuick);
    const auto start = steady_clock::now();
    EXPECT_EQ(fetcher.GetPage("http://127.0.0.1:" + std::to_string(silent.port()) + "/"), "");
    const auto spent = steady_clock::now() - start;
    // The lower bound shows that the fetcher really waited instead of failing at once; it is a
    // little under the 1 s limit to allow for timer slack.
    EXPECT_GE(spent, std::chrono::milliseconds(900));
    EXPECT_LT(spent, std::chrono::seconds(3));
}

TEST(GetPage, KeepsNoMoreThanTheBodyLimit) {
    PageServer server([](const PageRequest&) {
        return PageResponse{200, std::string(5000, 'a') + std::string(5000, 'b'), "text/html"};
    });
    // The body is 10000 bytes and the limit 6000, so all 5000 a's and the first 1000 b's remain. A
    // body that is too long is cut, not refused.
    CurlFetcher fetcher({std::chrono::milliseconds(1000), std::chrono::seconds(1), 6000});
    EXPECT_EQ(fetcher.GetPage(Url(server, "/big")),
              std::string(5000, 'a') + std::string(1000, 'b'));
}

TEST(GetPage, APageCutInsideACharacterStaysUtf8) {
    // "é" is two bytes: the limit falls between them.
    PageServer server([](const PageRequest&) {
        return PageResponse{200, "caf\xc3\xa9 " + std::string(10, 'x') + "\xc3\xa9", "text/html"};
    });
    // "caf" is 3 bytes, "é" 2, the space 1 and the x's 10, together 16, so byte 17 is the first
    // half of the last "é". That half must be dropped: if it stayed, the text would no longer be
    // valid UTF-8, and reading it as Windows-1252 would garble the first "é" too.
    CurlFetcher fetcher({std::chrono::milliseconds(1000), std::chrono::seconds(1), 17});
    EXPECT_EQ(fetcher.GetPage(Url(server, "/cut")), "caf\xc3\xa9 " + std::string(10, 'x'));
}

}  // namespace
}  // namespace infobot
