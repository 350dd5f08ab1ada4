#include "app/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/console_commands.h"
#include "app/console_input.h"
#include "app/exit_codes.h"
#include "app/session.h"
#include "app/stop_signals.h"
#include "common/text.h"

namespace infobot {
namespace {

// Longest input line kept whole; a longer one is taken in pieces of this size.
constexpr std::size_t kMaxLine = 64 * 1024;
// Longest sleep between looks at the room and the input.
constexpr double kWaitSeconds = 1;
constexpr double kForever = 1e12;

// Whole lines from a descriptor. It is read only after poll said it can be read, so a read
// never blocks and the room is served while nobody types.
class InputLines {
public:
    explicit InputLines(int fd) : fd_(fd) {}

    int fd() const { return fd_; }
    // Whether the input has ended and every line of it was taken.
    bool ended() const { return ended_ && buffer_.empty(); }
    // Whether the end of the input has been read (lines may still wait to be taken).
    bool closed() const { return ended_; }
    // Whether a whole line waits to be taken.
    bool HasLine() const {
        return buffer_.find('\n') != std::string::npos || buffer_.size() >= kMaxLine;
    }

    // Reads once what is waiting.
    void Fill() {
        char chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended_ = true;
        }
    }

    // Returns the next whole line without its line break; at the end of the input also the
    // last piece without one.
    std::optional<std::string> Next() {
        std::size_t end = buffer_.find('\n');
        std::size_t skip = 1;
        if (end == std::string::npos) {
            if (buffer_.size() >= kMaxLine) {
                end = kMaxLine;
                skip = 0;
            } else if (ended_ && !buffer_.empty()) {
                end = buffer_.size();
                skip = 0;
            } else {
                return std::nullopt;
            }
        }
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + skip);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

private:
    int fd_;
    std::string buffer_;
    bool ended_ = false;
};

constexpr char kHelp[] =
    "console commands:\n"
    "  /as NAME      later lines are said by NAME (local room)\n"
    "  /enter NAME   NAME enters the room (local room)\n"
    "  /leave NAME   NAME leaves the room (local room)\n"
    "  /tick N       tick switch N (1 to 21)\n"
    "  /untick N     untick switch N\n"
    "  /save         save the data files\n"
    "  /quit         save, say goodbye and end (so does the end of input)\n"
    "  /help         this list\n"
    "  //TEXT        say /TEXT\n"
    "any other line is said in the room (on IRC from the bot's own account)\n";

// What the console does with the lines typed: its slash commands, and anything else said
// in the room. Answers to commands go to feedback (standard error), never to the room.
class ConsoleCommands {
public:
    ConsoleCommands(Session& session, std::ostream& feedback)
        : session_(session), feedback_(feedback), local_(session.local_room()) {}

    // Runs one line; returns false when the console is to end.
    bool Run(const std::string& line) {
        using Kind = ConsoleInput::Kind;
        const ConsoleInput in = ParseConsoleInput(line);
        switch (in.kind) {
            case Kind::kNothing:
                return true;
            case Kind::kSay:
                Say(in.text);
                return true;
            case Kind::kAs:
            case Kind::kEnter:
            case Kind::kLeave:
                if (local_ == nullptr) {
                    RefuseConsoleLine(feedback_, in.word +
                                                     " plays a person of the local room; here "
                                                     "the console speaks from the bot's own "
                                                     "account");
                    feedback_.flush();
                    return true;
                }
                if (!in.text.empty()) {
                    Person(in);
                    return true;
                }
                break;
            default:
                break;
        }
        return RunConsoleCommand(in, session_.bot(), feedback_, kHelp);
    }

private:
    void Say(const std::string& text) {
        if (local_ != nullptr) {
            local_->SayAs(speaker_, text);
        } else {
            // On a real network the console types as the bot's own account.
            session_.room().Say(text);
        }
    }

    void Person(const ConsoleInput& in) {
        if (in.kind == ConsoleInput::Kind::kAs) {
            speaker_ = in.text;
        } else if (in.kind == ConsoleInput::Kind::kEnter) {
            local_->Enter(in.text);
        } else {
            local_->Leave(in.text);
        }
    }

    Session& session_;
    std::ostream& feedback_;
    client::LocalRoom* local_;
    std::string speaker_ = "Guest";
};

}  // namespace

int RunConsole(const Options& options, int input, std::ostream& out, std::ostream& log) {
    InstallStopSignals();
    Session session(options, log, [&out] {
        // ".exit" from the bot's own account: at once, no shut-down sequence.
        out.flush();
        std::_Exit(0);
    });
    if (!session.ok()) return 1;
    session.client().on_line = [&out](const std::string& sender, const std::string& text) {
        out << sender << ": " << text << "\n";
        out.flush();
    };
    Bot& bot = session.bot();

    // The announcement needs the room window: on a network, wait until the client is in.
    // Lines typed meanwhile wait their turn; the end of the input ends the run unstarted.
    InputLines in(input);
    // The waits wake for a stop signal as well as for input.
    const StopOrInput wake(in.fd(), session.wake_fd());
    session.PumpUntil(
        [&] {
            if (!in.HasLine() && !in.closed() && session.room().WaitOrRead(0, wake.fd()) &&
                wake.InputReady()) {
                in.Fill();
            }
            return session.InRoom() || in.closed() || StopRequested();
        },
        kForever);
    if (!session.InRoom() || StopRequested()) return kExitOk;
    if (!bot.StartUp()) return kExitDataRefused;
    session.LogStarted();
    session.BotStarted();
    ConsoleCommands commands(session, log);
    for (;;) {
        session.Settle();
        // A stop signal: the line in hand is done; the lines not yet taken are left.
        if (StopRequested()) break;
        std::optional<std::string> raw = in.Next();
        if (!raw) {
            if (in.ended()) break;
            // Idle: sleep until the room has work, a line comes or a stop is asked for.
            if (session.room().WaitOrRead(kWaitSeconds, wake.fd()) && wake.InputReady()) {
                in.Fill();
            }
            session.TakeWakes();
            continue;
        }
        // A NUL would cut the line short further on; it is a blank, as on IRC.
        std::replace(raw->begin(), raw->end(), '\0', ' ');
        if (!commands.Run(DecodeText(*raw))) break;
    }
    if (StopRequested()) bot.RequestStop();
    session.BotStopping();
    const bool saved = bot.ShutDown();
    session.Settle();
    session.SignOff();
    return saved ? kExitOk : kExitDataRefused;
}

}  // namespace infobot
