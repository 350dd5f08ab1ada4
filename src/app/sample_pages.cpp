#include "app/sample_pages.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "app/options.h"
#include "common/log.h"
#include "sample_site/page_sources.h"

extern char** environ;

namespace infobot {
namespace {

using Clock = std::chrono::steady_clock;

// How long the page server may take to end once its input is closed, before it is killed.
constexpr auto kExitTime = std::chrono::seconds(2);
// The longest line the page server may send: "127.0.0.1:" and a port are far shorter.
constexpr std::size_t kMaxLine = 64;
constexpr std::string_view kLoopbackPrefix = "127.0.0.1:";

// A running page server: the end of its standard input we hold and, until its line is
// read, its standard output.
struct Child {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Waits for pid to end until deadline; returns whether it has ended (and is reaped).
bool WaitUntil(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Ends the child: the end of its input tells it to go; one that stays past grace is killed.
void Stop(Child& child, Clock::duration grace) {
    CloseFd(child.input);
    CloseFd(child.output);
    if (child.pid <= 0) return;
    if (!WaitUntil(child.pid, Clock::now() + grace)) {
        ::kill(child.pid, SIGKILL);
        while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    child.pid = -1;
}

// Runs program with pipes on its standard input and output; the reason on failure.
std::optional<Child> Spawn(const std::filesystem::path& program, std::string& why) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (::pipe2(from_child, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        ::close(to_child[0]);
        ::close(to_child[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    // Nothing else of the bot's (sockets, the stop-signal pipe, open files) goes with it,
    // whether or not it was opened close-on-exec.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    // The bot ignores SIGPIPE; the server starts with the usual dispositions.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own: Ctrl-C at the terminal goes to the bot alone, whose shut-down may
    // still fetch a page; the server ends when the bot does.
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    if (error != 0) {
        why = "cannot run " + path + ": " + std::strerror(error);
        ::close(to_child[1]);
        ::close(from_child[0]);
        return std::nullopt;
    }
    return Child{pid, to_child[1], from_child[0]};
}

// Reads one line from fd until deadline; nothing when no whole line comes by then.
std::optional<std::string> ReadLine(int fd, Clock::time_point deadline) {
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        const int count = ::poll(&ready, 1, static_cast<int>(left));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return std::nullopt;
        char buffer[kMaxLine];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(got));
        const auto end = line.find('\n');
        if (end != std::string::npos) return line.substr(0, end);
        if (line.size() > kMaxLine) return std::nullopt;
    }
}

// Returns the host of a line "127.0.0.1:PORT"; nothing for any other line.
std::optional<std::string> HostOf(const std::string& line) {
    if (!line.starts_with(kLoopbackPrefix)) return std::nullopt;
    const std::string_view port = std::string_view(line).substr(kLoopbackPrefix.size());
    if (port.empty() || port.size() > 5 || port.front() == '0') return std::nullopt;
    int value = 0;
    for (const char ch : port) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value > 65535) return std::nullopt;
    return line;
}

class ServedSamplePages final : public SamplePages {
public:
    explicit ServedSamplePages(Child child) : child_(child) {}
    ~ServedSamplePages() override { Stop(child_, kExitTime); }
    ServedSamplePages(const ServedSamplePages&) = delete;
    ServedSamplePages& operator=(const ServedSamplePages&) = delete;

private:
    Child child_;
};

// Starts the page server; the host it serves at, or nothing with the reason in why.
std::optional<std::string> StartServer(const SamplePagesProgram& program, Child& child,
                                       std::string& why) {
    const std::filesystem::path path =
        program.path.empty() ? ProgramFolder() / kSamplePagesProgram : program.path;
    std::optional<Child> started = Spawn(path, why);
    if (!started) return std::nullopt;
    child = *started;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(program.answer_seconds));
    const std::optional<std::string> line = ReadLine(child.output, deadline);
    // The server says nothing more; its output is not read again.
    CloseFd(child.output);
    const std::optional<std::string> host = line ? HostOf(*line) : std::nullopt;
    if (!host) {
        why =
            path.string() + (line ? " answered \"" + *line + "\"" : " did not say where it serves");
    }
    return host;
}

}  // namespace

std::unique_ptr<SamplePages> SamplePages::Start(Settings& settings,
                                                const std::function<void(std::string_view)>& log,
                                                const SamplePagesProgram& program) {
    Child child;
    std::string why;
    const std::optional<std::string> host = StartServer(program, child, why);
    if (!host) {
        // A server that did not answer as it should is of no use: no need to wait for it.
        Stop(child, Clock::duration::zero());
        log(Tagged(LogLevel::kDebug, "sample pages: " + why));
        log(Tagged(LogLevel::kError, "sample pages: the page server could not start on 127.0.0.1"));
        return nullptr;
    }
    auto pages = std::make_unique<ServedSamplePages>(child);
    // Only the hosts the bot fetches from: the search links stay links to the real sites.
    UsePageSources(settings, *host);
    settings.Set("commands_page", "http://" + *host + std::string(kCommandsPagePath));
    log("sample pages: served at http://" + *host +
        "/ (try .weather 10001, .definition apple, .synonyms happy, .horoscope leo, .name emily)");
    return pages;
}

}  // namespace infobot
