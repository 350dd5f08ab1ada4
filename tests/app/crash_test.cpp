// Breaks the program on purpose: kill -9 at random moments of a session full of changes, and
// each stop signal in each face. What the room was told must survive.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bot/data_files.h"
#include "bot/journal.h"
#include "support/printers.h"

namespace infobot {
namespace {

namespace fs = std::filesystem;

// How to start the program.
struct Launch {
    // Qt's offscreen platform, for the window.
    bool window = false;
    // A user to run as (the test runs as root), or -1.
    int run_as = -1;
    // The log (standard error) read with the output instead of dropped.
    bool log = false;
};

// The program running with its standard input and output on pipes.
class Program {
public:
    explicit Program(const std::vector<std::string>& args, Launch launch = {}) {
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            if (launch.log) {
                ::dup2(out[1], STDERR_FILENO);
            } else {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDERR_FILENO);
            }
            if (launch.window) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (launch.run_as >= 0) {
                const auto id = static_cast<unsigned>(launch.run_as);
                if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 ||
                    ::setresuid(id, id, id) != 0) {
                    ::_exit(126);
                }
            }
            std::vector<char*> argv{const_cast<char*>(INFOBOT_PROGRAM)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(INFOBOT_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Program() {
        if (in_ >= 0) ::close(in_);
        ::close(out_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void Type(const std::string& text) {
        EXPECT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Reads what the program wrote until its output contains text or seconds pass.
    bool ReadUntil(const std::string& text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    pid_t pid() const { return pid_; }
    // Waits for the end (killing it after seconds); returns the exit code, or -signal.
    int Wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) ::kill(pid_, SIGKILL);
            ReadSome(10);
        }
        reaped_ = true;
        while (ReadSome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    const std::string& output() const { return output_; }

private:
    bool ReadSome(int ms) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string output_;
};

class CrashTest : public ::testing::Test {
protected:
    CrashTest() {
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("infobot-crash-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir_);
    }
    ~CrashTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::vector<std::string> Console() const {
        return {"--console", "--pace", "0", "--data-dir", dir_.string()};
    }
    MemberTable Rows() const {
        MemberTable rows;
        if (fs::exists(dir_ / kRecordsFile)) {
            EXPECT_TRUE(LoadMemberTable(rows, dir_ / kRecordsFile));
        }
        return rows;
    }

    // A child that has ended must not take the test with it.
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    fs::path dir_;
};

// Whether user may run the program: a private temporary folder on its way hides it.
bool UserCanRun(int user) {
    const pid_t child = ::fork();
    if (child == 0) {
        const auto id = static_cast<unsigned>(user);
        const bool became = ::setgroups(0, nullptr) == 0 && ::setresgid(id, id, id) == 0 &&
                            ::setresuid(id, id, id) == 0;
        ::_exit(became && ::access(INFOBOT_PROGRAM, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(CrashTest, KillNineAtRandomMomentsLosesNothingAcknowledged) {
    std::mt19937 chance(20261215);
    std::set<std::string> sent;                   // handles asked for
    std::set<std::string> registered;             // handles acknowledged
    std::map<std::string, std::string> websites;  // acknowledged website of a handle
    for (int round = 0; round < 20; ++round) {
        Program program(Console());
        std::string script;
        for (int k = 0; k < 30; ++k) {
            const std::string name = "u" + std::to_string(round) + "x" + std::to_string(k);
            sent.insert(name);
            script += "/as " + name + "\n.handle " + name + "\n.website http://" + name + "\n";
        }
        program.Type(script);
        ASSERT_TRUE(program.ReadUntil("[info bot] - Loaded", 10)) << program.output();
        // The kill comes after a random number of acknowledgements, then a random moment
        // into the next change: fences, not sleeps, so a loaded machine tests as much.
        const int acknowledged = std::uniform_int_distribution<int>(0, 29)(chance);
        if (acknowledged > 0) {
            const std::string last = "u" + std::to_string(round) + "x" +
                                     std::to_string(acknowledged - 1) + ", type .help";
            ASSERT_TRUE(program.ReadUntil(last, 20)) << program.output();
        }
        ::usleep(std::uniform_int_distribution<unsigned>(0, 2000)(chance));
        program.Signal(SIGKILL);
        EXPECT_EQ(program.Wait(5), -SIGKILL);
        for (const std::string& name : sent) {
            if (program.output().find("InfoBot: " + name + ", type .help") != std::string::npos) {
                registered.insert(name);
            }
            if (program.output().find("InfoBot: " + name + ", website saved.") !=
                std::string::npos) {
                websites[name] = "http://" + name;
            }
        }
    }
    Program last(Console());
    last.Type("/quit\n");
    ASSERT_EQ(last.Wait(10), 0) << last.output();
    EXPECT_FALSE(fs::exists(dir_ / kJournalFile));
    std::set<std::string> found;
    for (const MemberRow& row : Rows()) {
        const std::string& name = row[kHandle];
        EXPECT_TRUE(sent.count(name)) << name;
        EXPECT_TRUE(found.insert(name).second) << name << " twice";
        // Whole rows only: every cell a registration writes is there.
        EXPECT_EQ(row[kSNs], name + ",");
        EXPECT_EQ(row[kLocked], "No");
        EXPECT_EQ(row[kMSG1], "Welcome New member!");
        EXPECT_TRUE(row[kURL].empty() || row[kURL] == "http://" + name) << row[kURL];
        if (websites.count(name)) {
            EXPECT_EQ(row[kURL], websites[name]) << name;
        }
    }
    for (const std::string& name : registered) EXPECT_TRUE(found.count(name)) << name << " lost";
    EXPECT_GT(registered.size(), 20u) << "the kills came too early to test anything";
}

// Headless mode needs a network room; its signal test is with the IRC tests.
TEST_F(CrashTest, EachStopSignalEndsEachFaceInOrder) {
    struct Face {
        const char* name;
        std::vector<std::string> args;
        bool window;
    };
    std::vector<Face> faces = {{"console", Console(), false}};
#ifdef INFOBOT_HAS_GUI
    // A program built without the window refuses to open one.
    faces.push_back({"window", {"--data-dir", dir_.string(), "--pace", "0"}, true});
#endif
    int number = 0;
    for (const Face& face : faces) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(face.name) + " " + ::strsignal(signal));
            // A change acknowledged, then a crash: only the journal holds it.
            const std::string name = "p" + std::to_string(number++);
            {
                Program crashed(Console());
                crashed.Type("/as " + name + "\n.handle " + name + "\n");
                ASSERT_TRUE(crashed.ReadUntil(name + ", type .help", 10)) << crashed.output();
                crashed.Signal(SIGKILL);
                crashed.Wait(5);
            }
            Program program(face.args, {.window = face.window, .log = true});
            if (face.name == std::string("console")) {
                ASSERT_TRUE(program.ReadUntil("[info bot] - Loaded", 10));
            } else {
                ASSERT_TRUE(program.ReadUntil("started: ", 20)) << program.output();
            }
            program.Signal(signal);
            EXPECT_EQ(program.Wait(10), 0);
            if (face.name == std::string("console")) {
                EXPECT_NE(program.output().find("[info bot] - UnLoaded"), std::string::npos);
            }
            EXPECT_FALSE(fs::exists(dir_ / kJournalFile));
            EXPECT_TRUE(scan::RowByHandle(Rows(), name)) << name;
        }
    }
}

TEST_F(CrashTest, Sigusr1SavesNowAndNoOtherSignalEndsTheBotUnasked) {
    Program program(Console());
    program.Type("/as Bob\n.handle Bob\n");
    ASSERT_TRUE(program.ReadUntil("Bob, type .help", 10));
    for (const int signal : {SIGUSR2, SIGALRM, SIGPIPE}) program.Signal(signal);
    program.Signal(SIGUSR1);
    bool saved = false;
    for (int i = 0; i < 200 && !saved; ++i) {
        saved = scan::RowByHandle(Rows(), "Bob").has_value();
        if (!saved) ::usleep(50'000);
    }
    EXPECT_TRUE(saved) << "SIGUSR1 did not save the files";
    program.Type(".status\n");
    EXPECT_TRUE(program.ReadUntil("Handles:[1]", 10)) << "the bot did not live on";
    program.Type("/quit\n");
    EXPECT_EQ(program.Wait(10), 0);
}

TEST_F(CrashTest, OneBotPerDataFolderAndACrashedOneBlocksNothing) {
    Program first(Console());
    first.Type("/as Bob\n.handle Bob\n");
    ASSERT_TRUE(first.ReadUntil("Bob, type .help", 10)) << first.output();

    // Refused before it joins the room; nothing of the first one's is touched.
    Program second(Console(), {.log = true});
    EXPECT_EQ(second.Wait(20), 1);
    EXPECT_NE(second.output().find("the data folder " + dir_.string() +
                                   " is in use by another infobot (process " +
                                   std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.output();
    EXPECT_EQ(second.output().find("Loaded"), std::string::npos) << second.output();
    EXPECT_TRUE(fs::exists(dir_ / kJournalFile));
    first.Type(".status\n");
    EXPECT_TRUE(first.ReadUntil("Handles:[1]", 10)) << first.output();

    // The lock a crash leaves behind blocks nothing, and the journal's change is there.
    first.Signal(SIGKILL);
    first.Wait(5);
    Program third(Console());
    third.Type("/quit\n");
    EXPECT_EQ(third.Wait(20), 0) << third.output();
    EXPECT_TRUE(scan::RowByHandle(Rows(), "Bob"));
}

TEST_F(CrashTest, AStopSignalDoesNotWaitForQueuedLines) {
    // One reply a second and many lines queued: the shut-down starts at once.
    Program program({"--console", "--data-dir", dir_.string()});
    std::string script = "/as Bob\n.handle Bob\n";
    for (int i = 0; i < 20; ++i) script += ".help\n";
    program.Type(script);
    ASSERT_TRUE(program.ReadUntil("Bob, type .help", 10));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20), 0);
    EXPECT_NE(program.output().find("[info bot] - UnLoaded"), std::string::npos);
    std::size_t helps = 0;
    for (std::size_t at = 0; (at = program.output().find("click here", at)) != std::string::npos;
         ++at) {
        ++helps;
    }
    EXPECT_LE(helps, 2u) << "queued lines were answered after the signal";
    EXPECT_TRUE(scan::RowByHandle(Rows(), "Bob"));
}

TEST_F(CrashTest, WhatAnotherUserHidesIsNeverOverwritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    constexpr int kNobody = 65534;
    if (!UserCanRun(kNobody)) {
        GTEST_SKIP() << "the user nobody cannot reach " << INFOBOT_PROGRAM
                     << " (a folder on its way is private); build where others can read";
    }
    fs::create_directories(dir_);
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    const std::string records = "\"Secret\"\r\n\"secret,\"\r\n";
    {
        std::FILE* f = std::fopen((dir_ / kRecordsFile).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(records.data(), 1, records.size(), f);
        std::fclose(f);
    }
    ASSERT_EQ(::chmod((dir_ / kRecordsFile).c_str(), 0600), 0);
    Program program(Console(), {.run_as = kNobody});
    program.Type("/as Bob\n.handle Bob\n/quit\n");
    EXPECT_EQ(program.Wait(10), 1);
    EXPECT_EQ(program.output().find("Loaded"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / kRecordsFile).c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), records.size()) << "left as it was";
    EXPECT_FALSE(fs::exists(dir_ / kBannedFile));

    // A folder the user may not write in is refused as well.
    ASSERT_EQ(::chmod((dir_ / kRecordsFile).c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    Program again(Console(), {.run_as = kNobody});
    again.Type("/quit\n");
    EXPECT_EQ(again.Wait(10), 1);
}

}  // namespace
}  // namespace infobot
