// The scripted console sessions of tests/sessions (shared with the Windows build), run with
// the program itself: lines typed on its standard input, the room's lines read from its
// standard output.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace infobot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers every request with a 404 once a pause has passed: a lookup of it blocks the bot.
class SlowServer {
public:
    explicit SlowServer(std::chrono::milliseconds pause) : pause_(pause) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) return;
                char buffer[4096];
                [[maybe_unused]] const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                std::this_thread::sleep_for(pause_);
                const std::string reply =
                    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~SlowServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    std::chrono::milliseconds pause_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The program in console mode as a child process.
class Console {
public:
    Console(const fs::path& data_dir, int weather_port) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {
            INFOBOT_PROGRAM, "--console",
            "--pace",        "0",
            "--data-dir",    data_dir.string(),
            "--set",         "weather_source=page",
            "--set",         "weather_host=127.0.0.1:" + std::to_string(weather_port)};
        child_ = ::fork();
        if (child_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        reader_ = std::thread([this] { Read(); });
    }
    ~Console() {
        CloseInput();
        if (child_ > 0 && !exited_) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (output_ >= 0) ::close(output_);
    }

    bool started() const { return child_ > 0; }
    void Send(const std::string& line) {
        const std::string bytes = line + "\n";
        if (input_ >= 0) {
            [[maybe_unused]] const ssize_t put = ::write(input_, bytes.data(), bytes.size());
        }
    }
    void CloseInput() {
        if (input_ >= 0) ::close(std::exchange(input_, -1));
    }
    // Waits for line at or after position from; returns its position + 1, or 0.
    std::size_t WaitFor(const std::string& line, std::size_t from) {
        std::unique_lock lock(mutex_);
        std::size_t found = 0;
        changed_.wait_for(lock, 60s, [&] {
            for (std::size_t i = from; i < lines_.size(); ++i) {
                if (lines_[i] == line) {
                    found = i + 1;
                    return true;
                }
            }
            return ended_;
        });
        return found;
    }
    // Waits for the program to end; returns its exit code.
    int Exit() {
        CloseInput();
        int status = 0;
        ::waitpid(child_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void Read() {
        std::string pending;
        char buffer[4096];
        for (ssize_t got; (got = ::read(output_, buffer, sizeof buffer)) > 0;) {
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
                changed_.notify_all();
            }
        }
        const std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    pid_t child_ = -1;
    int input_ = -1, output_ = -1;
    bool exited_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

std::string Show(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "  " + line.substr(0, 160) + "\n";
    return out;
}

class ConsoleSession : public ::testing::TestWithParam<std::string> {};

TEST_P(ConsoleSession, RunsAsScripted) {
    const fs::path script =
        fs::path(INFOBOT_SOURCE_DIR) / "tests" / "sessions" / (GetParam() + ".session");
    std::ifstream in(script, std::ios::binary);
    ASSERT_TRUE(in) << "no " << script;
    const fs::path data = fs::temp_directory_path() /
                          ("infobot-session-" + GetParam() + "-" + std::to_string(::getpid()));
    fs::remove_all(data);
    SlowServer web(1500ms);
    Console console(data, web.port());
    ASSERT_TRUE(console.started());
    std::size_t at = 0;
    std::vector<std::string> absent;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2 || line[0] == '#') continue;
        const std::string text = line.substr(2);
        switch (line[0]) {
            case '>':
                console.Send(text);
                break;
            case '<': {
                const std::size_t found = console.WaitFor(text, at);
                ASSERT_NE(found, 0u)
                    << script.filename().string() << ":" << number << ": the room never showed\n  "
                    << text.substr(0, 160) << "\nafter line " << at << "; it showed:\n"
                    << Show(console.Lines());
                at = found;
                break;
            }
            case '-':
                absent.push_back(text);
                break;
            case '=':
                EXPECT_EQ(console.Exit(), std::stoi(text)) << Show(console.Lines());
                break;
            default:
                FAIL() << script.filename().string() << ":" << number << ": what is " << line;
        }
    }
    for (const std::string& shown : console.Lines()) {
        for (const std::string& text : absent) {
            EXPECT_EQ(shown.find(text), std::string::npos) << shown;
        }
    }
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ConsoleSession,
                         ::testing::Values("registration", "room_control", "long_reply",
                                           "blocked_lookup"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace infobot
