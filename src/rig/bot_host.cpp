#include "rig/bot_host.h"

#include <utility>

namespace infobot {

BotHost::BotHost(Settings settings, std::unique_ptr<client::RoomService> room,
                 HostServices services, BotHostOptions options)
    : BotHost(std::move(settings), std::make_unique<desktop::SimDesktop>(), std::move(room),
              std::move(services), std::move(options)) {}

BotHost::BotHost(Settings settings, std::unique_ptr<desktop::Desktop> desktop,
                 HostServices services, BotHostOptions options)
    : BotHost(std::move(settings), std::move(desktop), nullptr, std::move(services),
              std::move(options)) {}

BotHost::BotHost(Settings settings, std::unique_ptr<desktop::Desktop> desktop,
                 std::unique_ptr<client::RoomService> room, HostServices services,
                 BotHostOptions options)
    : settings_(std::move(settings)), desktop_(std::move(desktop)), room_(std::move(room)) {
    if (room_ != nullptr) {
        // The simulated client lives on the in-memory desktop made for it.
        sim_desktop_ = static_cast<desktop::SimDesktop*>(desktop_.get());
        client_ = std::make_unique<client::SimClient>(*sim_desktop_, *room_);
    }
    bot_ = std::make_unique<Bot>(
        *desktop_,
        BotServices{services.clock, settings_, services.fetcher, std::move(services.random),
                    std::move(services.end_program), std::move(services.log)},
        std::move(options.data_dir), options.pace);
    if (client_ != nullptr) {
        client_->on_line = std::move(options.on_line);
        client_->SignOn(options.screen_name);
        // The room learns whom each reply answers, to serve members first in a flood.
        bot_->intake().answering = [this](const std::string& who, bool member) {
            client_->Answering(client::Addressee{who, member});
        };
        bot_->aol().skip_pause = [this] {
            return client_->answering().guest() && room_->SendsGuestsInTurns();
        };
        poll_timer_ = desktop_->SetTimer([this] { room_->Poll(); });
    }
}

BotHost::~BotHost() {
    if (poll_timer_ != 0) desktop_->KillTimer(poll_timer_);
}

bool BotHost::Settle(std::size_t max_pumps) {
    // Inside a task the tasks after it cannot run before it returns: they are not waited for.
    const auto done = [this] { return bot_->Idle() && (running_posted_ || !HasPosted()); };
    for (std::size_t i = 0; i < max_pumps; ++i) {
        desktop_->Pump();
        RunPosted();
        if (done()) return true;
    }
    return done();
}

void BotHost::Post(std::function<void()> task) {
    std::function<void()> wake;
    {
        const std::lock_guard lock(posted_mutex_);
        posted_.push_back(std::move(task));
        wake = wake_;
    }
    if (wake) wake();
}

void BotHost::set_wake(std::function<void()> wake) {
    const std::lock_guard lock(posted_mutex_);
    wake_ = std::move(wake);
}

void BotHost::RunPosted() {
    // A task must never see the state half-way through a chat line's handler; and a task
    // that pumps (a save that types in the room) must not start the next one inside it.
    if (running_posted_ || bot_->intake().busy()) return;
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard lock(posted_mutex_);
        tasks.swap(posted_);
    }
    running_posted_ = true;
    for (auto& task : tasks) task();
    running_posted_ = false;
}

bool BotHost::HasPosted() {
    const std::lock_guard lock(posted_mutex_);
    return !posted_.empty();
}

}  // namespace infobot
