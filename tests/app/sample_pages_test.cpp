#include "app/sample_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/line_socket.h"
#include "web/get_page.h"

namespace infobot {
namespace {

namespace fs = std::filesystem;

const SamplePagesProgram kServer{INFOBOT_SAMPLE_PAGES};

// Whether this process has no child at all, running or waiting to be reaped.
bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// Whether nothing answers at address any more, within a few seconds.
bool StopsAnswering(const std::string& address) {
    CurlFetcher fetcher;
    return irctest::WaitUntil([&] { return fetcher.GetPage(address).empty(); }, [] {}, 10);
}

TEST(SamplePages, ServeTheListOfCommandsThatHelpLinksTo) {
    Settings settings;
    const auto pages = SamplePages::Start(
        settings, [](std::string_view) {}, kServer);
    ASSERT_NE(pages, nullptr);
    const std::string& address = settings.Get("commands_page");
    EXPECT_TRUE(address.starts_with("http://127.0.0.1:")) << address;
    CurlFetcher fetcher;
    const std::string expected = test_support::ReadBytes(std::filesystem::path(INFOBOT_SOURCE_DIR) /
                                                         "samples" / "commands.txt");
    EXPECT_EQ(fetcher.GetPage(address), expected);
    // The search links still lead to the real sites.
    EXPECT_EQ(settings.Get("google_host"), Settings().Get("google_host"));
}

TEST(SamplePages, TheServerEndsWithTheObjectAndLeavesNoChild) {
    Settings settings;
    auto pages = SamplePages::Start(
        settings, [](std::string_view) {}, kServer);
    ASSERT_NE(pages, nullptr);
    const std::string address = settings.Get("commands_page");
    ASSERT_FALSE(CurlFetcher().GetPage(address).empty());
    pages.reset();
    EXPECT_TRUE(NoChildLeft());
    EXPECT_TRUE(StopsAnswering(address));
}

// A bot killed with SIGKILL runs no destructor: the server must see its input end and go.
TEST(SamplePages, TheServerEndsWhenTheBotIsKilled) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t bot = ::fork();
    ASSERT_GE(bot, 0);
    if (bot == 0) {
        ::close(report[0]);
        // A server that outlives the bot must not hold the test's output open as well.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        Settings settings;
        const auto pages = SamplePages::Start(
            settings, [](std::string_view) {}, kServer);
        const std::string line = (pages ? settings.Get("commands_page") : "") + "\n";
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], line.data(), line.size());
        for (;;) ::pause();
    }
    ::close(report[1]);
    std::string address;
    char ch = 0;
    while (::read(report[0], &ch, 1) == 1 && ch != '\n') address.push_back(ch);
    ::close(report[0]);
    ::kill(bot, SIGKILL);
    ::waitpid(bot, nullptr, 0);
    ASSERT_FALSE(address.empty()) << "the page server did not start";
    EXPECT_TRUE(StopsAnswering(address)) << address;
}

// Stand-ins for the page server that never say where they serve: Start gives up at once or
// within its time limit, kills what it started and leaves the settings as they were.
TEST(SamplePages, AServerThatCannotRunOrDoesNotSayWhereItServesIsAnError) {
    struct Case {
        std::string name;
        std::string script;  // empty: no program at all
        mode_t mode = 0755;
    };
    const Case cases[] = {
        {"missing", ""},
        {"not executable", "echo 127.0.0.1:8080", 0644},
        {"ends at once", "exit 0"},
        {"silent", "exec sleep 60"},
        {"silent and deaf to SIGTERM", "trap '' TERM; exec sleep 60"},
        {"says something else", "echo 'serving on 127.0.0.1:8080'; exec sleep 60"},
        {"names another host", "echo 192.0.2.1:8080; exec sleep 60"},
        {"no port", "echo 127.0.0.1:; exec sleep 60"},
        {"port out of range", "echo 127.0.0.1:70000; exec sleep 60"},
        {"no end of line", "printf 127.0.0.1:8080; exec sleep 60"},
        {"a line without end", "tr '\\000' x </dev/zero"},
    };
    const fs::path dir =
        fs::temp_directory_path() / ("infobot-sample-pages-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = dir / "server";
        fs::remove(program);
        if (!c.script.empty()) {
            test_support::WriteBytes(program, "#!/bin/sh\n" + c.script + "\n");
            ASSERT_EQ(::chmod(program.c_str(), c.mode), 0);
        }
        Settings settings;
        std::vector<std::string> log;
        const auto pages = SamplePages::Start(
            settings, [&](std::string_view line) { log.emplace_back(line); }, {program, 0.5});
        EXPECT_EQ(pages, nullptr);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "error: sample pages: the page server could not start on 127.0.0.1");
        EXPECT_EQ(settings.Get("commands_page"), Settings().Get("commands_page"));
        EXPECT_EQ(settings.Get("weather_host"), Settings().Get("weather_host"));
        EXPECT_TRUE(NoChildLeft());
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace infobot
