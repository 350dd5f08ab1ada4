#include "chat/bot.h"

#include <string>

#include "bot/data_files.h"
#include "bot/log.h"
#include "bot/text.h"

namespace infobot {

Bot::Bot(BotServices services, std::filesystem::path data_dir, int pace)
    : services_(std::move(services)),
      data_dir_(std::move(data_dir)),
      aol_(services_.desktop, services_.clock, pace),
      context_{state_,
               aol_,
               services_.clock,
               services_.settings,
               services_.fetcher,
               services_.random,
               services_.end_program,
               services_.log},
      intake_(context_),
      scan_(
          aol_,
          [this](const std::string& sender, const std::string& text) {
              intake_.ChatLine(sender, text);
          },
          services_.log) {}

void Bot::StartUp() {
    LoadDataFiles();
    // Once, at start: one comma per row on top of one per screen name. From the first chat
    // line on the counter is recounted the usual way.
    std::string joined;
    for (const MemberRow& row : state_.lst) joined += "," + row[kSNs];
    state_.lblSNs = DecimalText(CountFields(joined, ",", 0));
    scan_.Start();
    aol_.ChatSend("[info bot] - Loaded");
}

void Bot::ShutDown() {
    SaveDataFiles();
    aol_.ChatSend("[info bot] - UnLoaded");
}

bool Bot::Save() {
    MemberTable shown = state_.lst;
    bool lists_saved = false;
    // A failed write keeps the rows in memory; reloading then would add them a second time.
    if (!SaveDataFiles(&lists_saved)) return false;
    if (!Log(LoadMemberTable(state_.lst, DataFile(kRecordsFile)))) {
        // The file was written a moment ago; keep showing what it holds.
        state_.lst = std::move(shown);
    }
    return lists_saved;
}

bool Bot::Idle() { return !intake_.busy() && !scan_.HasUnread(); }

std::filesystem::path Bot::DataFile(std::string_view name) const { return data_dir_ / name; }

bool Bot::Log(const FileStatus& status) {
    if (!status && services_.log) services_.log(Tagged(LogLevel::kError, status.error));
    return status.ok();
}

void Bot::LoadDataFiles() {
    if (const auto path = DataFile(kRecordsFile); FileExists(path)) {
        Log(LoadMemberTable(state_.lst, path));
    }
    if (const auto path = DataFile(kBannedFile); FileExists(path)) {
        Log(LoadList(path, state_.List1));
    }
    if (const auto path = DataFile(kQuotesFile); FileExists(path)) {
        Log(LoadList(path, state_.List2));
    }
}

bool Bot::SaveDataFiles(bool* lists_saved) {
    const bool records = Log(SaveMemberTable(state_.lst, DataFile(kRecordsFile)));
    const bool banned = Log(SaveList(DataFile(kBannedFile), state_.List1));
    const bool quotes = Log(SaveList(DataFile(kQuotesFile), state_.List2));
    if (lists_saved != nullptr) *lists_saved = banned && quotes;
    return records;
}

}  // namespace infobot
