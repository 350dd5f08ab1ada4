#include "app/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/exit_codes.h"
#include "app/session.h"
#include "app/stop_signals.h"
#include "bot/text.h"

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

// Returns the number after a console command, or 0 when there is none.
int SwitchNumber(std::string_view text) {
    int n = 0;
    const std::string trimmed = TrimBlanks(text);
    std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), n);
    return n;
}

// Returns the rest of line after command and a blank, trimmed; nullopt when line is not
// that command.
std::optional<std::string> CommandArgument(const std::string& line, std::string_view command) {
    if (line.size() <= command.size() || !StartsWith(line, command) ||
        line[command.size()] != ' ') {
        return std::nullopt;
    }
    return TrimBlanks(std::string_view(line).substr(command.size() + 1));
}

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
    client::LocalRoom* local = session.local_room();

    // The announcement needs the room window: on a network, wait until the client is in.
    // Lines typed meanwhile wait their turn; the end of the input ends the run unstarted.
    InputLines in(input);
    // The waits wake for a stop signal as well as for input.
    const StopOrInput wake(in.fd());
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
    std::string speaker = "Guest";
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
            continue;
        }
        // A NUL would cut the line short further on; it is a blank, as on IRC.
        std::replace(raw->begin(), raw->end(), '\0', ' ');
        const std::string line = DecodeText(*raw);
        if (const auto name = CommandArgument(line, "/as")) {
            if (!name->empty()) speaker = *name;
        } else if (const auto entering = CommandArgument(line, "/enter")) {
            if (local) local->Enter(*entering);
        } else if (const auto leaving = CommandArgument(line, "/leave")) {
            if (local) local->Leave(*leaving);
        } else if (const auto tick = CommandArgument(line, "/tick")) {
            bot.state().SetCheck(SwitchNumber(*tick), true);
        } else if (const auto untick = CommandArgument(line, "/untick")) {
            bot.state().SetCheck(SwitchNumber(*untick), false);
        } else if (line == "/save") {
            bot.Save();
        } else if (line == "/quit") {
            break;
        } else if (!line.empty()) {
            if (local) {
                local->SayAs(speaker, line);
            } else {
                // On a real network the console types as the bot's own account.
                session.room().Say(line);
            }
        }
    }
    if (StopRequested()) bot.RequestStop();
    const bool saved = bot.ShutDown();
    session.Settle();
    session.SignOff();
    return saved ? kExitOk : kExitDataRefused;
}

}  // namespace infobot
