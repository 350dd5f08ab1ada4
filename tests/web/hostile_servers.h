#pragma once

// Servers on loopback that never give a whole answer: one that drips its body a few bytes
// a second, one that takes the connection and says nothing, and one whose connection is
// never accepted at all.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace infobot::test_support {

// A TCP socket listening on 127.0.0.1 at a free port; closed with the object.
class ListeningSocket {
public:
    explicit ListeningSocket(int backlog) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (fd_ >= 0 && ::bind(fd_, generic, size) == 0 && ::listen(fd_, backlog) == 0 &&
            ::getsockname(fd_, generic, &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~ListeningSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int fd() const { return fd_; }
    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

// Accepts in the kernel (the listen queue completes the connection) and never answers.
class SilentServer {
public:
    SilentServer() : socket_(16) {}
    int port() const { return socket_.port(); }
    std::string host() const { return socket_.host(); }

private:
    ListeningSocket socket_;
};

// Never completes a connection: its queue of one is filled by a connection of its own,
// so the kernel drops every further attempt and the client waits to connect.
class UnacceptingServer {
public:
    UnacceptingServer() : socket_(0), filler_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(socket_.port()));
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~UnacceptingServer() { ::close(filler_); }
    UnacceptingServer(const UnacceptingServer&) = delete;
    UnacceptingServer& operator=(const UnacceptingServer&) = delete;
    int port() const { return socket_.port(); }
    std::string host() const { return socket_.host(); }

private:
    ListeningSocket socket_;
    int filler_;
};

// Answers every request with a header promising a large body, then sends one byte of it
// every quarter second: never idle long enough for an idle limit, never done.
class DrippingServer {
public:
    DrippingServer() : socket_(16), thread_([this] { Serve(); }) {}
    ~DrippingServer() {
        stop_ = true;
        thread_.join();
    }
    DrippingServer(const DrippingServer&) = delete;
    DrippingServer& operator=(const DrippingServer&) = delete;
    int port() const { return socket_.port(); }
    std::string host() const { return socket_.host(); }

private:
    void Serve() {
        while (!stop_) {
            pollfd waiting{socket_.fd(), POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept(socket_.fd(), nullptr, nullptr);
            if (client < 0) continue;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                "Content-Length: 1000000\r\n\r\n[";
            bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            while (open && !stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                open = ::send(client, " ", 1, MSG_NOSIGNAL) == 1;
            }
            ::close(client);
        }
    }

    ListeningSocket socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace infobot::test_support
