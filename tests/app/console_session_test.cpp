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
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/session_script.h"

namespace infobot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers every request with a 404 once a pause has passed: a lookup of it blocks the bot.
class SlowServer {
public:
    // The port is left at zero, so the kernel picks a free one and parallel tests cannot collide.
    // The socket listens before the thread starts, so a client can connect as soon as the
    // constructor returns.
    explicit SlowServer(std::chrono::milliseconds pause) : pause_(pause) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        // Known only after getsockname has filled in the address that bind chose.
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            // Clients are served one after another, so a second lookup waits out the first one's
            // pause as well as its own.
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
    // The shutdown wakes a thread blocked in accept4, which then fails and ends the loop. Closing
    // alone would leave it blocked on Linux, and the join would hang.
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
    // If a pipe cannot be made, child_ stays -1 and started() reports it. The pipe ends are
    // close-on-exec, but the copies made by dup2 are not, so the program inherits just its
    // standard input and output.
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
        // The child's ends are closed here by now. Were out[1] still open in this process, Read()
        // would never see the end of the output.
        input_ = in[1];
        output_fd_ = out[0];
        reader_ = std::thread([this] { Read(); });
    }
    // The order matters: the reader ends when the program's side of the pipe is gone, so the child
    // is killed before the join, and the descriptor is closed only when nobody reads it.
    ~Console() {
        CloseInput();
        if (child_ > 0 && !exited_) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (output_fd_ >= 0) ::close(output_fd_);
    }

    // True once the fork worked. A program that could not be executed shows up later, as exit code
    // 127.
    bool started() const { return child_ > 0; }
    void Send(const std::string& line) {
        const std::string bytes = line + "\n";
        if (input_ >= 0) {
            [[maybe_unused]] const ssize_t put = ::write(input_, bytes.data(), bytes.size());
        }
    }
    // Leaves -1 behind, so the calls from Exit() and the destructor cannot close the same
    // descriptor number twice.
    void CloseInput() {
        if (input_ >= 0) ::close(std::exchange(input_, -1));
    }
    // Waits for the program to end; returns its exit code.
    int Exit() {
        // The program sees the end of its input and can finish; without this the wait could last
        // for ever.
        CloseInput();
        int status = 0;
        ::waitpid(child_, &status, 0);
        // The process is reaped, so the destructor must not signal its number again.
        exited_ = true;
        // A death by signal gives 128 plus the signal, so SIGKILL (9) becomes 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    test_support::SessionOutput& output() { return output_; }

private:
    // Runs on reader_, so the program does not stall on a full pipe while the script is busy
    // elsewhere. A chunk may stop in the middle of a line.
    void Read() {
        char buffer[4096];
        for (ssize_t got; (got = ::read(output_fd_, buffer, sizeof buffer)) > 0;) {
            output_.Add(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
        output_.End();
    }

    pid_t child_ = -1;
    int input_ = -1, output_fd_ = -1;
    bool exited_ = false;
    test_support::SessionOutput output_;
    std::thread reader_;
};

// The parameter names both the script file and the test, so it may hold only letters, digits and
// underscores.
class ConsoleSession : public ::testing::TestWithParam<std::string> {};

TEST_P(ConsoleSession, RunsAsScripted) {
    const fs::path data = fs::temp_directory_path() /
                          ("infobot-session-" + GetParam() + "-" + std::to_string(::getpid()));
    fs::remove_all(data);
    // Declared before the console so that it is destroyed after it: the server outlives the
    // program that asks it.
    SlowServer web(1500ms);
    Console console(data, web.port());
    ASSERT_TRUE(console.started());
    test_support::PlaySessionScript(
        fs::path(INFOBOT_SOURCE_DIR) / "tests" / "sessions" / (GetParam() + ".session"), console);
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

// Script files are not searched for; a new session runs only once its name is listed here.
INSTANTIATE_TEST_SUITE_P(Sessions, ConsoleSession,
                         ::testing::Values("registration", "room_control", "long_reply",
                                           "blocked_lookup", "lines_behind_slow_lookup"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace infobot
