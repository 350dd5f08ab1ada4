#include "app/session.h"

#include <chrono>

#include "app/room_factory.h"

namespace infobot {
namespace {

// Seconds to wait for the last lines to reach the server at shut-down.
constexpr double kFlushSeconds = 15;

}  // namespace

Session::Session(const Options& options, std::ostream& log, std::function<void()> end_program)
    : log_(log), generator_(std::random_device{}()) {
    for (const std::string& problem : LoadSettings(options, settings_)) log_ << problem << "\n";
    if (options.sample_pages) sample_pages_ = SamplePages::Start(settings_, log_);
    room_ = MakeRoomService(options, log_);
    if (!room_) return;
    client_ = std::make_unique<client::SimClient>(desktop_, *room_);
    client_->SignOn(options.screen_name);
    poll_timer_ = desktop_.SetTimer([this] { room_->Poll(); });
    BotServices services{
        desktop_,
        clock_,
        settings_,
        fetcher_,
        [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(generator_); },
        std::move(end_program),
        [this](std::string_view message) {
            log_ << message << "\n";
            log_.flush();
        }};
    bot_ = std::make_unique<Bot>(
        services, options.data_dir.empty() ? ProgramFolder() : options.data_dir, options.pace);
}

Session::~Session() {
    bot_.reset();
    if (poll_timer_ != 0) desktop_.KillTimer(poll_timer_);
    client_.reset();
}

bool Session::PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        desktop_.Pump();
        room_->Wait(0.05);
    }
    return true;
}

void Session::SignOff() {
    // The last words and the sign-off must reach the server before the socket closes.
    const auto sent = [this] { return !room_->HasPendingOutput(); };
    if (!PumpUntil(sent, kFlushSeconds)) log_ << "the room did not take the last lines in time\n";
    room_->SignOff("[info bot] - UnLoaded");
    if (!PumpUntil(sent, kFlushSeconds)) log_ << "the room did not take the sign-off in time\n";
}

void Session::Settle() {
    do {
        desktop_.Pump();
    } while (!bot_->Idle());
}

}  // namespace infobot
