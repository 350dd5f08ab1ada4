/*
 * Runs a real ngircd as a child process and gives tests scripted clients to talk to it. NgIrcd
 * writes a config into a fresh folder, forks the server and waits until its port accepts; a test
 * then passes port() to a Person, which writes raw IRC lines and parses what comes back. A Person
 * must sign on before it joins or talks. Received messages are appended to one record, which
 * WaitFor and TextsFrom walk with separate indexes, so neither takes messages from the other. The
 * step callback of the waits goes through to WaitUntil.
 */
#pragma once

// Test support for the IRC room: an ngircd server run from a config written into a temporary
// folder, and people who talk to it over line sockets.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/irc_message.h"
#include "support/line_socket.h"

namespace infobot::irctest {

// An ngircd on 127.0.0.1 with its own config in a temporary folder; an IRC operator
// "admin"/"secret" may KILL.
class NgIrcd {
public:
    static constexpr const char* kBinary = "/usr/sbin/ngircd";

    NgIrcd() {
        static std::atomic<int> counter{0};
        // The process id keeps parallel test runs apart and the counter keeps servers within one
        // run apart: process 4242 gets infobot-ngircd-4242-0, then infobot-ngircd-4242-1.
        dir_ = std::filesystem::temp_directory_path() /
               ("infobot-ngircd-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a run that was killed may have left a folder of the same
        // name.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        port_ = FreePort();
        std::ofstream(dir_ / "motd") << "test server\n";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Start launches the server that reads it. MaxConnectionsIP = 0 lifts
        // the per-address limit, which matters because everybody here connects from 127.0.0.1.
        std::ofstream(dir_ / "ngircd.conf") << "[Global]\n"
                                               "Name = irc.test\n"
                                               "Info = infobot test server\n"
                                               "Listen = 127.0.0.1\n"
                                               "Ports = "
                                            << port_
                                            << "\n"
                                               "MotdFile = "
                                            << (dir_ / "motd").string()
                                            << "\n"
                                               "PidFile = "
                                            << (dir_ / "ngircd.pid").string()
                                            << "\n"
                                               "ServerUID = "
                                            << ::getuid()
                                            << "\n"
                                               "ServerGID = "
                                            << ::getgid()
                                            << "\n"
                                               "[Limits]\n"
                                               "MaxConnectionsIP = 0\n"
                                               "MaxNickLength = 30\n"
                                               "PingTimeout = 120\n"
                                               "PongTimeout = 60\n"
                                               "ConnectRetry = 60\n"
                                               "[Options]\n"
                                               "PAM = no\n"
                                               "Ident = no\n"
                                               "DNS = no\n"
                                               "OperCanUseMode = yes\n"
                                               "[Operator]\n"
                                               "Name = admin\n"
                                               "Password = secret\n";
        Start();
    }
    ~NgIrcd() {
        // The server has to be gone before its folder is deleted, or it could still be writing
        // there. The error_code overload keeps a failed removal from throwing out of the
        // destructor.
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // A copy would hold the same child and folder, and the first destructor to run would take both
    // away from the other.
    NgIrcd(const NgIrcd&) = delete;
    NgIrcd& operator=(const NgIrcd&) = delete;

    static bool Available() { return ::access(kBinary, X_OK) == 0; }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& dir() const { return dir_; }

    // Also serves to restart the server after Stop, on the same port and config; the log is opened
    // for appending, so it keeps the earlier output. Call Stop first, since pid_ is overwritten
    // here.
    void Start() {
        const std::string config = (dir_ / "ngircd.conf").string();
        const std::string log = (dir_ / "ngircd.log").string();
        pid_ = ::fork();
        // The child never leaves this block: execl replaces it, and if that fails _exit ends it
        // without running the exit handlers copied from the test process. The -n option keeps
        // ngircd in the foreground, so pid_ stays the server's own.
        if (pid_ == 0) {
            FILE* out = std::freopen(log.c_str(), "a", stdout);
            if (out) ::dup2(::fileno(stdout), 2);
            ::execl(kBinary, kBinary, "-n", "-f", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once it accepts a connection.
        LineSocket probe;
        WaitUntil([&] { return probe.Connect(port_); }, [] {}, 10);
    }
    void Stop() {
        // Makes a second Stop harmless, and keeps kill from getting 0 or -1, which would signal a
        // whole group of processes instead of one.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Waiting reaps the child and ensures that it has exited before a restart binds the port
        // again.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// A person on the IRC server: a blocking-free line socket that registers, joins and talks.
class Person {
public:
    explicit Person(std::string nick) : nick_(std::move(nick)) {}

    const std::string& nick() const { return nick_; }
    // Connects and registers; returns once the server has welcomed the nick (or failed).
    bool SignOn(std::uint16_t port, const std::function<void()>& step) {
        return StartSignOn(port) && Welcomed(step);
    }
    // SignOn in two halves, so that many people can sign on at once.
    bool StartSignOn(std::uint16_t port) {
        // Only writes; the replies stay unread until Welcomed or another wait drains them.
        if (!socket_.Connect(port)) return false;
        socket_.WriteLine("NICK " + nick_);
        socket_.WriteLine("USER " + nick_ + " 0 * :test person");
        return true;
    }
    bool Welcomed(const std::function<void()>& step) {
        // 001 is the first numeric of a completed registration. A refusal such as 433 for a nick
        // in use does not match, so it shows as false only when the wait runs out.
        return WaitFor([](const client::IrcMessage& m) { return m.command == "001"; }, step);
    }
    // Connects, logs in to account with SASL PLAIN and registers; false when refused.
    bool SignOnAs(std::uint16_t port, const std::string& account, const std::string& password,
                  const std::function<void()>& step) {
        if (!socket_.Connect(port)) return false;
        // Asking for a capability before NICK and USER holds registration open until CAP END,
        // which leaves room for the SASL exchange.
        socket_.WriteLine("CAP REQ :sasl");
        socket_.WriteLine("NICK " + nick_);
        socket_.WriteLine("USER " + nick_ + " 0 * :test person");
        if (!WaitFor([](const client::IrcMessage& m) { return m.command == "CAP"; }, step)) {
            return false;
        }
        Send("AUTHENTICATE PLAIN");
        if (!WaitFor([](const client::IrcMessage& m) { return m.command == "AUTHENTICATE"; },
                     step)) {
            return false;
        }
        // PLAIN carries identity, login and password separated by NUL bytes. They are added as
        // char, since a "\0" literal would append nothing. For bob and pw that is 3+1+3+1+2 = 10
        // bytes, sent as 16 Base64 characters.
        Send("AUTHENTICATE " + Base64(account + '\0' + account + '\0' + password));
        bool ok = false;
        WaitFor(
            [&](const client::IrcMessage& m) {
                // 903 means logged in and 904 refused; stopping on both avoids sitting out the
                // timeout after a refusal.
                ok = m.command == "903";
                return m.command == "903" || m.command == "904";
            },
            step);
        Send("CAP END");
        if (!ok) return false;
        return WaitFor([](const client::IrcMessage& m) { return m.command == "001"; }, step);
    }
    static std::string Base64(const std::string& bytes) {
        static constexpr char kDigits[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            const auto byte = [&bytes](std::size_t at) {
                return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]));
            };
            // Packs up to three bytes into 24 bits and reads them back as four 6-bit digits. "Hi"
            // gives 0x486900, digits 18, 6 and 36, hence "SGk=" with one pad for the missing byte.
            unsigned v = byte(i) << 16;
            if (i + 1 < bytes.size()) v |= byte(i + 1) << 8;
            if (i + 2 < bytes.size()) v |= byte(i + 2);
            out += kDigits[(v >> 18) & 63];
            out += kDigits[(v >> 12) & 63];
            out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
            out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
        }
        return out;
    }
    void Send(const std::string& line) { socket_.WriteLine(line); }
    void Say(const std::string& channel, const std::string& text) {
        Send("PRIVMSG " + channel + " :" + text);
    }
    bool Join(const std::string& channel, const std::function<void()>& step) {
        Send("JOIN " + channel);
        // 366 ends the list of names sent after a join. The channel is not compared, so join one
        // channel at a time.
        return WaitFor([&](const client::IrcMessage& m) { return m.command == "366"; }, step);
    }

    // Reads what has arrived (answering PINGs) into the record.
    void Drain() {
        for (const std::string& raw : socket_.ReadLines()) {
            auto m = client::ParseIrcLine(raw);
            if (!m) continue;
            // PONGs are sent only from here, so a person who is not drained for longer than the
            // server's ping and pong timeouts is dropped.
            if (m->command == "PING") Send("PONG :" + (m->params.empty() ? "" : m->params[0]));
            seen.push_back(*m);
        }
    }
    // Waits until a message that matches arrives (looking at messages not yet consumed).
    bool WaitFor(const std::function<bool(const client::IrcMessage&)>& match,
                 const std::function<void()>& step, double seconds = 10) {
        return WaitUntil(
            [&] {
                Drain();
                // read_ survives between calls, and messages that do not match are passed for
                // good. Waits must therefore follow the order of arrival.
                for (; read_ < seen.size(); ++read_) {
                    if (match(seen[read_])) {
                        // Returning skips the loop's own increment; without this the same message
                        // would satisfy the next wait too.
                        ++read_;
                        return true;
                    }
                }
                return false;
            },
            step, seconds);
    }
    // The texts said in channel by from, since the last call.
    std::vector<std::string> TextsFrom(const std::string& from) {
        Drain();
        std::vector<std::string> out;
        // Only the sender is compared, not the channel, and the index moves past everyone's
        // messages: asking for Ann and then for Bob loses what Bob had said before the first call.
        for (; texts_read_ < seen.size(); ++texts_read_) {
            const auto& m = seen[texts_read_];
            if (m.command == "PRIVMSG" && m.nick == from && m.params.size() == 2) {
                out.push_back(m.params[1]);
            }
        }
        return out;
    }

    // Grows only. Both indexes below count into it, so erasing entries would make them skip
    // messages.
    std::vector<client::IrcMessage> seen;

private:
    std::string nick_;
    LineSocket socket_;
    std::size_t read_ = 0;
    std::size_t texts_read_ = 0;
};

}  // namespace infobot::irctest
