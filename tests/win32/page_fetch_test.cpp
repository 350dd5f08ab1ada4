// The WinHTTP fetcher against a loopback server that answers one scripted response per
// connection.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "web/win32_page_fetch.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>

namespace infobot {
namespace {

using std::chrono::milliseconds;

// Serves each connection the head and body given, the body in pieces of piece bytes with a
// pause after each.
class LoopbackServer {
public:
    // Binds, listens and only then starts the thread, so url() works as soon as the constructor
    // returns: a connection made before the first accept waits in the listen queue. The address ip
    // is in host byte order, and a piece of 0 sends the body in one go.
    LoopbackServer(std::string head, std::string body, std::size_t piece = 0,
                   milliseconds pause = milliseconds(0), unsigned long ip = INADDR_LOOPBACK)
        : head_(std::move(head)), body_(std::move(body)), piece_(piece), pause_(pause) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(ip);
        address.sin_port = 0;  // any free port
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        int size = sizeof address;
        // Port 0 let the system choose, so the real port has to be read back after bind; url() is
        // built from it.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        host_ = std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
                std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        // The order matters. The flag ends a body still being sent in pieces, closing the listener
        // makes the waiting accept fail so that Serve returns, and only then can join finish.
        // Winsock is released last because the thread uses sockets until it ends.
        stop_ = true;
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }

    std::string url(const std::string& path = "/") const {
        return "http://" + host_ + ":" + std::to_string(port_) + path;
    }
    // The request of the latest connection only, as each one overwrites it. It is stored before
    // the answer is sent, so read it after the fetch has returned.
    std::string request() const { return request_; }
    int requests() const { return requests_; }

private:
    void Serve() {
        for (;;) {
            const SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string request;
            char buffer[4096];
            // A request head may arrive in several reads, so they are gathered until the blank
            // line that ends it. A client that closes early or fails ends the loop too, and is
            // still counted and answered.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            request_ = request;
            ++requests_;
            send(client, head_.data(), static_cast<int>(head_.size()), 0);
            // With an empty body and no piece size the step is 0, but the loop below then never
            // runs, so it cannot spin.
            const std::size_t step = piece_ == 0 ? body_.size() : piece_;
            for (std::size_t at = 0; at < body_.size() && !stop_; at += step) {
                const std::string part = body_.substr(at, step);
                // A client that has given up makes send fail, which ends the body early and frees
                // the server for the next connection.
                if (send(client, part.data(), static_cast<int>(part.size()), 0) <= 0) break;
                std::this_thread::sleep_for(pause_);
            }
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    std::string head_, body_;
    std::size_t piece_;
    milliseconds pause_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string request_;
    std::string host_;
    std::atomic<int> requests_{0};
};

// The target goes into the header unchanged, so a test can pass a relative address or one that is
// not http.
std::string Redirect(const std::string& to) {
    return "HTTP/1.1 302 Found\r\nLocation: " + to +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The length is only what the header claims; the caller must pass the size of the body it serves.
std::string Head(int status, std::size_t length) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

TEST(WinHttpFetcher, ReadsPagesAsUtf8ElseWindows1252) {
    // C3 A9 is valid UTF-8 and stays as it is. E9 followed by a space is not, so that whole body
    // is read as Windows-1252, where E9 is é and 80 is €.
    struct Case {
        std::string body;
        std::string text;
    } const cases[] = {
        {"h\xC3\xA9llo", "héllo"},
        {"caf\xE9 \x80", "café €"},
        {"", ""},
    };
    for (const Case& c : cases) {
        LoopbackServer server(Head(200, c.body.size()), c.body);
        WinHttpFetcher fetcher;
        const FetchResult result =
            fetcher.Fetch(server.url("/a?b=c#frag"), {milliseconds(10000), ""});
        EXPECT_EQ(result.body, c.text);
        EXPECT_EQ(result.status, 200);
        EXPECT_TRUE(result.ok()) << result.error;
        const std::string request = server.request();
        // The query is sent but the fragment is not: "#frag" must be gone from the request line.
        EXPECT_EQ(request.rfind("GET /a?b=c HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("Cache-Control: no-cache"), std::string::npos);
        EXPECT_EQ(request.find("User-Agent"), std::string::npos) << request;
    }
}

TEST(WinHttpFetcher, KeepsErrorPagesAndSaysWhy) {
    LoopbackServer server(Head(404, 9), "not found");
    WinHttpFetcher fetcher;
    // The body of an error answer is still returned; only last_error() tells it from a good page.
    // The refused ftp address below then replaces that error.
    EXPECT_EQ(fetcher.GetPage(server.url()), "not found");
    EXPECT_EQ(fetcher.last_error(), "HTTP 404");
    EXPECT_EQ(fetcher.GetPage("ftp://127.0.0.1/"), "");
    EXPECT_EQ(fetcher.last_error(), "not an http or https address");
}

TEST(WinHttpFetcher, SendsTheUserAgentAsked) {
    LoopbackServer server(Head(200, 2), "ok");
    WinHttpFetcher fetcher;
    // The line break is dropped from the agent, so "X: y" ends up inside the one User-Agent value
    // and does not become a header of its own.
    EXPECT_EQ(fetcher.Fetch(server.url(), {milliseconds(10000), "Bot/1.0\r\nX: y"}).body, "ok");
    EXPECT_NE(server.request().find("User-Agent: Bot/1.0X: y\r\n"), std::string::npos)
        << server.request();
}

TEST(WinHttpFetcher, KeepsAtMostTheLimitOfBytesOnACharacterBoundary) {
    const std::string body = "ab\xC3\xA9" + std::string(100, 'x');
    LoopbackServer server(Head(200, body.size()), body);
    FetchLimits limits;
    // Three bytes end after C3, in the middle of the two-byte é, so that half is dropped too and
    // "ab" remains.
    limits.max_body = 3;
    WinHttpFetcher fetcher(limits);
    const FetchResult result = fetcher.Fetch(server.url(), {milliseconds(10000), ""});
    EXPECT_EQ(result.body, "ab");
    EXPECT_EQ(result.error, "the page is larger than 3 bytes");
}

TEST(WinHttpFetcher, GivesUpADrippingServerAtTheTotalLimit) {
    // 200 single bytes 50 ms apart take about 10 s against a limit of 1 s. Each byte comes
    // quickly, so a timeout on single reads would not stop this; the limit has to cover the whole
    // fetch.
    LoopbackServer server(Head(200, 200), std::string(200, 'x'), 1, milliseconds(50));
    WinHttpFetcher fetcher;
    const FetchResult result = fetcher.Fetch(server.url(), {milliseconds(1000), ""});
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.error, "no complete answer within the limit of 1 s");
}

TEST(WinHttpFetcher, RefusesARedirectFromAPublicAddressToAPrivateOne) {
    // 127.0.0.1 stands in for a service on the internet; 127.0.0.2 for a machine of the
    // bot's own network, which must never be asked anything.
    const auto public_is_127_0_0_1 = [](std::string_view ip) {
        return ip != "127.0.0.1" && IsPrivateAddress(ip);
    };
    LoopbackServer inside(Head(200, 6), "secret", 0, milliseconds(0), 0x7F000002);
    LoopbackServer outside(Head(200, 10), "moved here");
    struct Case {
        const char* name;
        std::string to;
        std::string body, error;
    } const cases[] = {
        {"to a private address", inside.url("/admin"), "",
         "refused a redirect to the private address 127.0.0.2"},
        {"between public addresses", outside.url("/here"), "moved here", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer service(Redirect(c.to), "");
        WinHttpFetcher guarded({}, public_is_127_0_0_1);
        const FetchResult result = guarded.Fetch(service.url("/inward"), {milliseconds(10000), ""});
        EXPECT_EQ(result.body, c.body);
        // Only the start of the message is compared. An empty expected error matches any start, so
        // the next check is needed to catch an unexpected error.
        EXPECT_EQ(result.error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(result.error.empty(), c.error.empty()) << result.error;
    }
    // The redirect was refused before the private server was contacted. This has to be checked
    // before the plain fetch below, which does reach it.
    EXPECT_EQ(inside.requests(), 0);
    // A site configured on a private address may send the bot to another one: the sample
    // pages and tests on loopback.
    LoopbackServer local(Redirect(inside.url("/admin")), "");
    WinHttpFetcher plain;
    EXPECT_EQ(plain.GetPage(local.url("/inward")), "secret");
    EXPECT_EQ(inside.requests(), 1);
}

TEST(WinHttpFetcher, FollowsRedirectsOnlyToWebAddressesAndAtMostTen) {
    LoopbackServer target(Head(200, 4), "here");
    struct Case {
        std::string to;
        std::string body, error;
    } const cases[] = {
        {target.url("/x"), "here", ""},
        {"file:///c:/windows/win.ini", "", "a redirect could not be followed"},
        {"again", "", "a redirect could not be followed"},  // to itself, over and over
    };
    for (const Case& c : cases) {
        LoopbackServer service(Redirect(c.to), "");
        WinHttpFetcher fetcher;
        const FetchResult result = fetcher.Fetch(service.url("/a"), {milliseconds(10000), ""});
        EXPECT_EQ(result.body, c.body) << c.to;
        EXPECT_EQ(result.error, c.error) << c.to;
        if (c.to == "again") {
            // The first request plus ten followed redirects; the eleventh answer is one more
            // redirect and ends the fetch. "again" is relative, so /a leads to /again, which leads
            // to itself on the same server.
            EXPECT_EQ(service.requests(), 11);
        }
    }
}

}  // namespace
}  // namespace infobot
