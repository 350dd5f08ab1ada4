/*
 * Builds one run of the program step by step and takes it down again: settings, data folder lock,
 * room service, bot host, and last the operator page. A step that must succeed but fails logs its
 * reason and leaves host_ null, which ok() reports; the methods that reach the bot, the room or
 * the desktop go through host_ and so need ok() to be true. While the bot runs, a desktop timer
 * turns signal requests into work on it. A face calls BotStarted after the start, BotStopping
 * before the last save, and SignOff to get the last lines out.
 */
#include "app/session.h"

#include <algorithm>
#include <chrono>

#include "app/room_factory.h"
#include "app/settings_reload.h"
#include "app/stop_signals.h"
#include "common/version.h"
#include "operator_page/operator_page.h"

namespace infobot {
namespace {

// Seconds to wait for the last lines to reach the server at shut-down, and after a stop
// signal (a service manager kills what is still running some seconds later).
constexpr double kFlushSeconds = 15;
constexpr double kStopFlushSeconds = 3;

}  // namespace

// Members are built in the order the class declares them, so clock_ exists before log_ and web_
// before fetcher_. reload_options_ is a copy, so a later reload does not depend on the caller's
// options still being there.
Session::Session(const Options& options, std::ostream& log, std::function<void()> end_program)
    : log_(log, Logger::StyleFor(log), options.verbose, clock_),
      fetcher_(web_, log_),
      generator_(std::random_device{}()),
      reload_options_(options) {
    log_.Write(LogLevel::kInfo, "infobot " + VersionText() + " starting");
    Settings settings;
    const std::vector<std::string> problems = SettingsOf(options, settings);
    // Every mistake is logged before giving up, so one start shows them all.
    for (const std::string& problem : problems) log_.Write(LogLevel::kError, problem);
    if (!problems.empty()) return;
    const std::filesystem::path data_dir =
        options.data_dir.empty() ? ProgramFolder() : options.data_dir;
    if (!HoldDataFolder(data_dir)) return;
    // Must come before the settings are moved into the host, since it rewrites the page addresses
    // in them. When it fails it leaves them untouched, and the start goes on with the configured
    // hosts.
    if (options.sample_pages) sample_pages_ = SamplePages::Start(settings, log_.Callback());
    auto service = MakeRoomService(options, settings, log_.Callback());
    if (!service) return;
    // These callbacks capture this, which stays valid because a Session can be neither copied nor
    // moved. The random source gives values from 0 up to, but not including, 1.
    HostServices services{
        clock_, fetcher_,
        [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(generator_); },
        std::move(end_program), log_.Callback()};
    host_ = std::make_unique<BotHost>(std::move(settings), std::move(service), std::move(services),
                                      BotHostOptions{options.screen_name, data_dir, options.pace});
    // The switches start as the settings tick them; only the window's user changes them later.
    bot().AllowJournalSetAside(options.set_aside_journal);
    // this-> is needed: the plain name is the local variable, whose contents have already moved
    // into the host.
    bot().state().SetChecks(this->settings().TickedSwitches());
    // A stop signal reaches the bot even while it waits inside a reply.
    stop_timer_ = desktop().SetTimer([this] {
        if (TakeSaveRequest()) {
            // Between chat lines, as the window's Save runs.
            host_->Post([this] {
                log_.Write(LogLevel::kInfo, "SIGUSR1: saving the data files");
                if (bot().Save()) log_.Write(LogLevel::kInfo, "the data files are saved");
            });
        }
        // Between chat lines, as a window event runs.
        if (TakeReloadRequest()) host_->Post([this] { ReloadSettings(); });
        // Unlike the save and the reload, the stop is not posted: a posted task would wait for the
        // reply in progress to finish.
        if (!StopRequested()) return;
        // The last words must not wait behind the room's pacing.
        room().Hurry();
        bot().RequestStop();
    });
    host_->set_wake([this] { wake_.Wake(); });
    if (!StartOperatorPage()) {
        // The timer belongs to the host's desktop, so it is killed while the host still exists;
        // the zero then keeps the destructor from reaching through a null host_.
        desktop().KillTimer(stop_timer_);
        stop_timer_ = 0;
        host_.reset();
    }
}

// The page goes first because it works on the host, and the timer while the desktop is still
// there. A start that failed has stop_timer_ at 0, so desktop() is not called on a null host_. The
// members then go in reverse order, which releases data_lock_ only after the bot is gone.
Session::~Session() {
    page_.reset();
    if (stop_timer_ != 0) desktop().KillTimer(stop_timer_);
}

bool Session::StartOperatorPage() {
    std::optional<operator_page::PageSettings> page;
    if (auto problem = operator_page::ReadPageSettings(settings(), page)) {
        log_.Write(LogLevel::kError, *problem);
        return false;
    }
    // No page configured counts as success: page_ stays null, and BotStarted and BotStopping test
    // for that.
    if (!page) return true;
    operator_page::PageOptions options;
    if (auto problem = operator_page::ReadPasswordFile(page->password_file, options.password)) {
        log_.Write(LogLevel::kError, *problem);
        return false;
    }
    options.tls = !page->tls_cert.empty();
    options.log = log_.Callback();
    options.reload = [this] { return ReloadSettings(); };
    page_ = std::make_unique<operator_page::OperatorPage>(*host_, std::move(options));
    if (auto problem = page_->Listen(*page)) {
        log_.Write(LogLevel::kError, "the operator page cannot start: " + *problem);
        // The page was built on *host_, which the constructor destroys after this false, so the
        // page has to go before it.
        page_.reset();
        return false;
    }
    const bool loopback = page->host == "localhost" || page->host == "::1" ||
                          page->host == "[::1]" || page->host.starts_with("127.");
    if (!loopback && page->tls_cert.empty()) {
        log_.Write(LogLevel::kWarning,
                   "the operator page is served without TLS on " + page->host +
                       ": its password and cookie cross the network in the clear; keep it on "
                       "loopback behind an ssh tunnel or a reverse proxy with TLS, or set "
                       "operator_tls_cert");
    }
    log_.Write(LogLevel::kInfo, std::string("operator page at ") +
                                    (page->tls_cert.empty() ? "http" : "https") + "://" +
                                    settings().Get("operator_listen") + "/");
    return true;
}

std::vector<std::string> Session::ReloadSettings() {
    const auto refused = [this](const std::string& problem) {
        const std::string line = "the settings were not read again, nothing changed: " + problem;
        log_.Write(LogLevel::kError, line);
        return std::vector<std::string>{line};
    };
    // Everything is read into a separate object and checked there, so a refusal leaves the running
    // settings as they were. Only the first problem is reported.
    Settings fresh;
    if (const auto problems = LoadSettings(reload_options_, fresh); !problems.empty()) {
        return refused(problems.front());
    }
    // The limits are worked out before ApplySettings, while a bad value can still be refused; they
    // reach the room further down, and only if one of their keys was applied.
    client::RoomLimits limits;
    if (const std::string problem = RoomLimitsFromSettings(fresh, limits); !problem.empty()) {
        return refused(problem);
    }
    const SettingsReload reload = ApplySettings(settings(), fresh);
    const auto applied = [&](std::string_view prefix) {
        return std::any_of(reload.applied.begin(), reload.applied.end(),
                           [&](const std::string& key) { return key.starts_with(prefix); });
    };
    // Done only when a switches key was applied: otherwise a reload for some other key would undo
    // what the user has ticked in the window since the start.
    if (applied("switches")) bot().state().SetChecks(settings().TickedSwitches());
    if (applied("send_") || applied("flood_")) room().ApplyLimits(limits);
    const std::vector<std::string> lines = ReloadReport(reload);
    // Relies on the report having at least one line: the first is the summary, and those after it
    // are logged as warnings.
    log_.Write(LogLevel::kInfo, lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) log_.Write(LogLevel::kWarning, lines[i]);
    return lines;
}

void Session::BotStarted() {
    if (page_) page_->SetReady();
}

void Session::BotStopping() {
    // Without a page, or on a second call, nothing is closed and nothing is logged.
    if (!page_) return;
    page_.reset();
    log_.Write(LogLevel::kInfo, "the operator page is closed");
}

bool Session::PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // done() is tested before the deadline, so a condition that already holds gives true even with
    // 0 seconds. The time is checked once a round, so the return can come late by one Pump and one
    // Wait.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        desktop().Pump();
        room().Wait(0.05);
    }
    return true;
}

bool Session::InRoom() { return client().chat_window() != 0; }

void Session::SignOff() {
    // The last words and the sign-off must reach the server before the socket closes.
    const auto sent = [this] { return !room().HasPendingOutput(); };
    // The limit applies to each of the two waits below, so signing off can take about 30 s in all,
    // or about 6 s after a stop signal.
    const double seconds = StopRequested() ? kStopFlushSeconds : kFlushSeconds;
    const std::string within = " within " + std::to_string(static_cast<int>(seconds)) + " s";
    if (!PumpUntil(sent, seconds)) {
        log_.Write(LogLevel::kWarning, "the last lines did not reach the room" + within);
    }
    // Queued only once the first wait is over, so the last words go ahead of it; a timeout there
    // is logged and the sign-off is still tried.
    room().SignOff("[info bot] - UnLoaded");
    if (!PumpUntil(sent, seconds)) {
        log_.Write(LogLevel::kWarning, "the sign-off did not reach the room" + within);
    }
}

void Session::Settle() { host_->Settle(); }

}  // namespace infobot
