#include "chat/bot.h"

namespace infobot {

Bot::Bot(BotServices services, std::filesystem::path data_dir, int pace)
    : services_(std::move(services)),
      data_dir_(std::move(data_dir)),
      aol_(services_.desktop, services_.clock, pace),
      context_{state_,           aol_,
               services_.clock,  services_.settings,
               services_.fetcher, services_.random,
               services_.end_program, services_.log},
      intake_(context_),
      scan_(aol_, [this](const std::string& sender, const std::string& text) {
          intake_.ChatLine(sender, text);
      }) {}

void Bot::StartUp() {
    scan_.Start();
    aol_.ChatSend("[info bot] - Loaded");
}

void Bot::ShutDown() { aol_.ChatSend("[info bot] - UnLoaded"); }

void Bot::Save() {}

bool Bot::Idle() { return !intake_.busy() && !scan_.HasUnread(); }

}  // namespace infobot
