#pragma once

// Loopback sockets that speak lines, for tests that play a server (or a person) by script,
// and waits with deadlines.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace infobot::irctest {

inline double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Calls step until done() holds or seconds pass; returns done().
inline bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step,
                      double seconds) {
    const double deadline = SteadySeconds() + seconds;
    while (!done()) {
        if (SteadySeconds() > deadline) return false;
        step();
        ::poll(nullptr, 0, 5);
    }
    return true;
}

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Returns a TCP port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One end of a TCP connection that reads and writes whole lines.
class LineSocket {
public:
    explicit LineSocket(int fd = -1) : fd_(fd) {}
    ~LineSocket() { Close(); }
    LineSocket(LineSocket&& other) noexcept : fd_(other.fd_), in_(std::move(other.in_)) {
        other.fd_ = -1;
    }
    LineSocket& operator=(LineSocket&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(in_, other.in_);
        return *this;
    }

    // Connects to 127.0.0.1:port; false when nobody listens.
    bool Connect(std::uint16_t port) {
        Close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(port);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return true;
        }
        Close();
        return false;
    }
    bool open() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Writes raw bytes (a line needs its own CRLF).
    void Write(const std::string& bytes) {
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    void WriteLine(const std::string& line) { Write(line + "\r\n"); }
    // Reads what has arrived, without waiting; returns the complete lines (without CRLF).
    // Sets closed when the other end has gone.
    std::vector<std::string> ReadLines() {
        std::vector<std::string> lines;
        char buffer[4096];
        while (fd_ >= 0) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                closed = true;
                break;
            }
            if (n < 0) break;
            in_.append(buffer, static_cast<std::size_t>(n));
        }
        for (std::size_t end; (end = in_.find('\n')) != std::string::npos; in_.erase(0, end + 1)) {
            std::string line = in_.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    int fd() const { return fd_; }
    bool closed = false;

private:
    int fd_;
    std::string in_;
};

// A listening socket on 127.0.0.1 for a scripted server.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = Loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return port_; }
    // Returns a connection that is waiting, or a closed socket.
    LineSocket TryAccept() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return LineSocket();
        return LineSocket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace infobot::irctest
