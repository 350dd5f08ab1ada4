#include "chat/bot.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "bot/data_files.h"
#include "bot/file_io.h"
#include "common/log.h"
#include "common/memory.h"
#include "common/text.h"

namespace infobot {
namespace fs = std::filesystem;

Bot::Bot(desktop::Desktop& desktop, BotServices services, std::filesystem::path data_dir, int pace)
    : data_dir_(std::move(data_dir)),
      aol_(desktop, services.clock, pace),
      context_{state_, aol_, std::move(services)},
      intake_(context_),
      scan_(
          aol_,
          [this](const std::string& sender, const std::string& text) {
              intake_.ChatLine(sender, text);
          },
          context_.services.log) {
    // ".exit" keeps its meaning: every change since the last save is dropped.
    context_.services.end_program = [this, end = std::move(context_.services.end_program)] {
        journal_.Remove();
        if (end) end();
    };
    // A change reaches the disk before the reply that tells of it, and before the next line.
    aol_.before_send = [this] { return CommitChanges(); };
    intake_.line_done = [this] { CommitChanges(); };
}

bool Bot::StartUp() {
    if (!data_dir_.empty()) {
        if (!PrepareDataFolder()) return false;
        Fingerprints loaded;
        if (!LoadDataFiles(loaded)) return false;
        if (!OpenJournal(loaded)) return false;
        // Loading leaves megabytes of freed blocks inside the heap (the files' text, grown
        // arrays); hand them back to the system, as the bot may now run for months.
        ReleaseFreedMemory();
    }
    // Once, at start: one comma per row on top of one per screen name (the commas of every
    // row's names, each after a comma of its own, counted without joining them). From the
    // first chat line on the counter is recounted the usual way.
    std::size_t commas = 0;
    for (const MemberRow& row : state_.lst) {
        const std::string_view names = row[kSNs];
        commas += 1 + static_cast<std::size_t>(std::count(names.begin(), names.end(), ','));
    }
    state_.lblSNs = DecimalText(static_cast<long long>(commas));
    scan_.Start();
    aol_.ChatSend("[info bot] - Loaded");
    return true;
}

bool Bot::ShutDown() {
    Fingerprints saved;
    const bool ok = SaveDataFiles(saved);
    // The journal goes only when the files hold everything it holds.
    if (ok) Log(journal_.Remove());
    aol_.ChatSend("[info bot] - UnLoaded");
    return ok;
}

bool Bot::Save() {
    // The rows stay as they are: they are what the file now holds, so reading it back would
    // only cost a second copy of the table.
    Fingerprints saved;
    if (!SaveDataFiles(saved)) return false;
    if (data_dir_.empty()) return true;
    // A fresh journal for the files as saved; should that fail, the old one stays right.
    Log(journal_.Create(DataFile(kJournalFile), saved));
    return true;
}

bool Bot::CommitChanges() {
    for (int attempt = 1; !TryCommitChanges(); ++attempt) {
        if (stop_requested_) return false;
        if (context_.services.log) {
            context_.services.log(
                Tagged(LogLevel::kError,
                       "nothing more is said until the journal can be written: trying "
                       "again in " +
                           std::to_string(kJournalRetrySeconds) + " s (attempt " +
                           std::to_string(attempt) + ")"));
        }
        aol_.Pause(kJournalRetrySeconds);
    }
    return true;
}

bool Bot::TryCommitChanges() {
    if (!journal_.has_pending()) return true;
    const FileStatus status = journal_.Commit();
    if (!status) Log(status);
    if (status && journal_failing_ && context_.services.log)
        context_.services.log("the journal is written again");
    journal_failing_ = !status;
    return status.ok();
}

void Bot::RequestStop() {
    if (stop_requested_) return;
    stop_requested_ = true;
    intake_.Stop();
    aol_.set_pace(0);
}

bool Bot::Idle() { return !intake_.busy() && (stop_requested_ || !scan_.HasUnread()); }

fs::path Bot::DataFile(std::string_view name) const { return data_dir_ / name; }

bool Bot::Log(const FileStatus& status) {
    if (status) return true;
    last_error_ = status.error;
    if (context_.services.log) context_.services.log(Tagged(LogLevel::kError, status.error));
    return false;
}

bool Bot::PrepareDataFolder() {
    // Only the folder itself is made: a mistyped path should not grow a tree of folders.
    const std::string shown = file_io::PathText(data_dir_);
    const int made = file_io::MakeFolder(data_dir_);
    if (made != 0 && made != EEXIST) {
        Log({"cannot make data folder " + shown + ": " + file_io::ErrorText(made), {}});
        return false;
    }
    std::error_code error;
    if (fs::is_directory(data_dir_, error)) return true;
    Log({"cannot use data folder " + shown + ": not a folder", {}});
    return false;
}

bool Bot::LoadDataFiles(Fingerprints& loaded) {
    loaded = {};
    const auto load = [&](std::string_view name, DataFileId id, const auto& read) {
        const fs::path path = DataFile(name);
        bool present = false;
        FileStatus status = ProbeDataFile(path, present);
        if (status && present) status = read(path);
        if (!status) {
            // Saving over a file that was never read would lose what it holds.
            Log({status.error + "; not starting, so that it is not overwritten", {}});
            return false;
        }
        loaded[static_cast<std::size_t>(id)] = status.fingerprint;
        return true;
    };
    return load(kRecordsFile, DataFileId::kRecords,
                [this](const fs::path& path) {
                    MemberTable rows;
                    FileStatus status = LoadMemberTable(rows, path);
                    if (status) state_.lst.Assign(std::move(rows));
                    return status;
                }) &&
           load(kBannedFile, DataFileId::kBanned,
                [this](const fs::path& path) { return LoadList(path, state_.List1); }) &&
           load(kQuotesFile, DataFileId::kQuotes,
                [this](const fs::path& path) { return LoadList(path, state_.List2); });
}

bool Bot::OpenJournal(Fingerprints& loaded) {
    const fs::path path = DataFile(kJournalFile);
    bool present = false;
    if (!Log(ProbeDataFile(path, present))) return false;
    if (present) {
        // An abnormal end: bring the files up to the last change acknowledged.
        const ReplayResult replay = ReplayJournal(path, loaded, state_);
        if (replay.status) return GoOnWithJournal(path, replay);
        if (!allow_journal_set_aside_) {
            Log({replay.status.error +
                     "; not starting, so that its changes are not lost (--set-aside-journal "
                     "keeps it aside and starts from the data files)",
                 {}});
            return false;
        }
        if (!SetAsideJournal(path, replay.status.error, loaded)) return false;
    }
    if (!Log(journal_.Create(path, loaded))) {
        Log({"cannot write in data folder " + file_io::PathText(data_dir_) + "; not starting", {}});
        return false;
    }
    return true;
}

bool Bot::GoOnWithJournal(const fs::path& path, const ReplayResult& replay) {
    if (!Log(journal_.Reopen(path, replay))) return false;
    if (context_.services.log) {
        context_.services.log("journal: " + DecimalText(static_cast<long long>(replay.changes)) +
                              " change(s) replayed" +
                              (replay.torn ? ", a torn last record left out" : ""));
    }
    // The replayed state is saved the usual way; should that fail, the journal (now holding
    // a checkpoint of whatever was saved) goes on as it is.
    if (replay.changes > 0) Save();
    return true;
}

bool Bot::SetAsideJournal(const fs::path& path, const std::string& why, Fingerprints& loaded) {
    // The first free name: an earlier journal set aside is never replaced.
    fs::path aside = path;
    aside += ".damaged";
    for (int n = 2;; ++n) {
        file_io::Kind kind = file_io::Kind::kMissing;
        if (const int error = file_io::KindOf(aside, kind); error != 0) {
            return Log(
                {"cannot set aside " + file_io::PathText(path) + ": " + file_io::ErrorText(error),
                 {}});
        }
        if (kind == file_io::Kind::kMissing) break;
        aside = path;
        aside += ".damaged." + std::to_string(n);
    }
    if (const int error = file_io::ReplaceWith(path, aside); error != 0) {
        return Log({"cannot set aside " + file_io::PathText(path) + " as " +
                        file_io::PathText(aside) + ": " + file_io::ErrorText(error),
                    {}});
    }
    if (context_.services.log) {
        context_.services.log(
            Tagged(LogLevel::kWarning, why + "; set aside as " + file_io::PathText(aside) +
                                           ", starting from the data files without its changes"));
    }
    // A replay that failed part of the way may have applied some changes: start again from
    // the files as they are.
    state_.lst.Assign({});
    state_.List1.Assign({});
    state_.List2.Assign({});
    return LoadDataFiles(loaded);
}

bool Bot::SaveDataFiles(Fingerprints& saved) {
    if (data_dir_.empty()) return true;
    const auto checkpoint = [this](DataFileId id) {
        return [this, id](const Fingerprint& written) { return journal_.Checkpoint(id, written); };
    };
    const auto keep = [&](DataFileId id, const FileStatus& status) {
        saved[static_cast<std::size_t>(id)] = status.fingerprint;
        return Log(status);
    };
    const bool records =
        keep(DataFileId::kRecords, WriteMemberTable(state_.lst.rows(), DataFile(kRecordsFile),
                                                    checkpoint(DataFileId::kRecords)));
    const bool banned = keep(DataFileId::kBanned, SaveList(DataFile(kBannedFile), state_.List1,
                                                           checkpoint(DataFileId::kBanned)));
    const bool quotes = keep(DataFileId::kQuotes, SaveList(DataFile(kQuotesFile), state_.List2,
                                                           checkpoint(DataFileId::kQuotes)));
    return records && banned && quotes;
}

}  // namespace infobot
