#pragma once

// One running bot: its state, the bridge to the chat client, the chat scan and the
// chat-line handler, wired together, with the start-up, shut-down and Save sequences, and
// the journal that keeps every change on disk between saves.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "aol/aol.h"
#include "aol/chat_scan.h"
#include "bot/bot_state.h"
#include "bot/data_files.h"
#include "bot/journal.h"
#include "bot/settings.h"
#include "chat/chat_context.h"
#include "chat/chat_line.h"
#include "common/clock.h"
#include "web/page_fetcher.h"

namespace infobot {

class Bot {
public:
    // desktop: where the chat client's windows are; data_dir: the folder of the data files
    // (empty: none, everything stays in memory, for benchmarks and fuzzing); pace: seconds
    // to pause after each reply.
    Bot(desktop::Desktop& desktop, BotServices services, std::filesystem::path data_dir, int pace);
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // Makes the data folder when it is missing, loads the data files, replays a journal
    // left by an abnormal end, starts the chat scan and announces the bot in the room.
    // Returns false, with the reason in the log and nothing written, when a data file is
    // there but cannot be read, the journal cannot be replayed (unless it may be set aside),
    // or the data folder cannot be made or written.
    bool StartUp();
    // With allow, a journal that cannot be replayed at start-up (damaged, or not fitting the
    // data files) is set aside under a new name and the bot starts from the data files,
    // instead of refusing to start.
    void AllowJournalSetAside(bool allow) { allow_journal_set_aside_ = allow; }
    // Saves the data files and announces the end in the room; returns whether every file
    // was saved (the journal is kept when one was not).
    bool ShutDown();
    // Saves the data files, without a word in the room; returns whether every file was
    // saved. A file that cannot be written is logged and its changes stay in the journal.
    bool Save();
    // Writes the changes made since the last commit to the journal and flushes it to disk.
    // Runs by itself before each reply and after each chat line. No reply may confirm a
    // change that is not on disk, so while the journal cannot be written (a full disk) the
    // bot waits here, pumping events (chat lines wait unread in the client), and tries
    // again every kJournalRetrySeconds, with an error in the log each time; a stop request
    // ends the wait, and the shut-down then saves the files or keeps the journal whole.
    // Returns whether the changes are on disk.
    bool CommitChanges();
    // Tries the commit once, for the window after its edits: a window must not freeze. The
    // changes stay pending for the next commit when it fails. Returns whether it was written.
    bool TryCommitChanges();

    static constexpr int kJournalRetrySeconds = 5;
    // Winds down for the shut-down: the line in hand is finished without pauses between
    // replies, and lines not yet handled are left.
    void RequestStop();
    bool stop_requested() const { return stop_requested_; }

    // Returns whether every line the room has shown is handled (after RequestStop, whether
    // the line in hand is done).
    bool Idle();

    BotState& state() { return state_; }
    Aol& aol() { return aol_; }
    ChatIntake& intake() { return intake_; }
    Journal& journal() { return journal_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    // The last load or save failure, for a person to be told of it.
    const std::string& last_error() const { return last_error_; }

private:
    std::filesystem::path DataFile(std::string_view name) const;
    // Logs a failed load or save to the operator's log; returns whether it succeeded.
    bool Log(const FileStatus& status);
    // Makes the data folder when its parent is there.
    bool PrepareDataFolder();
    // Loads each data file that is there; false when one is there but cannot be read.
    bool LoadDataFiles(Fingerprints& loaded);
    // Replays a journal left behind and starts a new one; false when neither can be done.
    bool OpenJournal(Fingerprints& loaded);
    // Goes on with the journal at path after replaying it, saving what it brought back.
    bool GoOnWithJournal(const std::filesystem::path& path, const ReplayResult& replay);
    // Renames the journal at path, which could not be replayed for the reason why, to the
    // first free name of path.damaged, path.damaged.2, ...; then loads the data files again.
    bool SetAsideJournal(const std::filesystem::path& path, const std::string& why,
                         Fingerprints& loaded);
    // Saves the three data files; returns whether all were written, and their fingerprints.
    bool SaveDataFiles(Fingerprints& saved);

    std::filesystem::path data_dir_;
    BotState state_;
    Journal journal_{state_};
    Aol aol_;
    ChatContext context_;
    ChatIntake intake_;
    ChatScan scan_;
    bool stop_requested_ = false;
    bool journal_failing_ = false;
    bool allow_journal_set_aside_ = false;
    std::string last_error_;
};

}  // namespace infobot
