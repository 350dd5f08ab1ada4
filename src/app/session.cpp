#include "app/session.h"

#include "app/room_factory.h"

namespace infobot {

Session::Session(const Options& options, std::ostream& log, std::function<void()> end_program)
    : log_(log), generator_(std::random_device{}()) {
    for (const std::string& problem : LoadSettings(options, settings_)) log_ << problem << "\n";
    if (options.sample_pages) sample_pages_ = SamplePages::Start(settings_, log_);
    room_ = MakeRoomService(options, settings_, log_);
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

void Session::Settle() {
    do {
        desktop_.Pump();
    } while (!bot_->Idle());
}

}  // namespace infobot
