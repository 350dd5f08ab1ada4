#pragma once

// One running bot: its state, the bridge to the chat client, the chat scan and the
// chat-line handler, wired together, with the start-up, shut-down and Save sequences.

#include <filesystem>
#include <functional>
#include <string_view>

#include "aol/aol.h"
#include "aol/chat_scan.h"
#include "bot/bot_state.h"
#include "bot/clock.h"
#include "bot/data_files.h"
#include "bot/settings.h"
#include "chat/chat_context.h"
#include "chat/chat_line.h"
#include "web/page_fetcher.h"

namespace infobot {

struct BotServices {
    desktop::Desktop& desktop;
    Clock& clock;
    const Settings& settings;
    PageFetcher& fetcher;
    std::function<double()> random;
    std::function<void()> end_program;
    std::function<void(std::string_view)> log;
};

class Bot {
public:
    // data_dir: the folder of the data files; pace: seconds to pause after each reply.
    Bot(BotServices services, std::filesystem::path data_dir, int pace);
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // Loads the data files, starts the chat scan and announces the bot in the room.
    void StartUp();
    // Saves the data files (emptying the member table) and announces the end in the room.
    void ShutDown();
    // Saves the data files and reloads the member table, without a word in the room.
    // A file that cannot be written is logged and the rows stay in memory. Returns whether
    // all three files were saved.
    bool Save();

    // Returns whether every line the room has shown is handled.
    bool Idle();

    BotState& state() { return state_; }
    Aol& aol() { return aol_; }
    ChatIntake& intake() { return intake_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }

private:
    std::filesystem::path DataFile(std::string_view name) const;
    // Logs a failed load or save to the operator's log; returns whether it succeeded.
    bool Log(const FileStatus& status);
    // Loads each data file that exists.
    void LoadDataFiles();
    // Saves the three data files; returns whether Records.txt was written (and the member
    // table emptied). lists_saved tells whether both lists were.
    bool SaveDataFiles(bool* lists_saved = nullptr);

    BotServices services_;
    std::filesystem::path data_dir_;
    BotState state_;
    Aol aol_;
    ChatContext context_;
    ChatIntake intake_;
    ChatScan scan_;
};

}  // namespace infobot
