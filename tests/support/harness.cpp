/*
 * Builds a bot host around a local room, a fake clock and canned pages, and gathers the lines the
 * host reports into one shared list. Acting as a person in the room, or starting and stopping the
 * bot, is followed by settling, so the list is up to date when the call returns. Replies and
 * transcript each keep their own read position in that list, so reading one leaves the other's
 * lines unread. Free helpers handle whole files and the message slots of a member row.
 */
#include "support/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace infobot::test_support {

std::string FakePages::GetPage(const std::string& url) {
    requested.push_back(url);
    // Runs before the lookup, so a page the callback adds for this url is already returned by this
    // same call.
    if (while_fetching) while_fetching(url);
    const auto it = pages.find(url);
    return it == pages.end() ? std::string() : it->second;
}

namespace {

// The process id keeps test programs running side by side apart, and the counter separates
// harnesses within one program. A folder left by an earlier process with the same id is emptied
// first.
std::filesystem::path FreshDataFolder() {
    static std::atomic<int> counter{0};
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("infobot-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

Harness::Harness(HarnessOptions options)
    : screen_name_(options.screen_name),
      data_dir_(options.data_dir.empty() ? FreshDataFolder() : options.data_dir),
      own_data_dir_(options.data_dir.empty()) {
    auto room = std::make_unique<client::LocalRoom>(options.room);
    // Taken before the move below hands ownership to the host; the pointer is valid only while the
    // host lives.
    room_ = room.get();
    host_ = std::make_unique<BotHost>(
        Settings{}, std::move(room),
        HostServices{clock_, options.fetcher != nullptr ? *options.fetcher : pages_,
                     [this] {
                         if (randoms.empty()) return 0.0;
                         const double r = randoms.front();
                         randoms.pop_front();
                         return r;
                     },
                     [this] { ended = true; },
                     [this](std::string_view message) { log.emplace_back(message); }},
        BotHostOptions{screen_name_, data_dir_, 1,
                       [this](const std::string& sender, const std::string& text) {
                           lines_.emplace_back(sender, text);
                       }});
    if (options.start) Start();
}

Harness::~Harness() {
    // The host goes first, so the bot is gone before its folder is deleted. The error code keeps a
    // failed removal from throwing out of the destructor.
    host_.reset();
    std::error_code ignored;
    if (own_data_dir_) std::filesystem::remove_all(data_dir_, ignored);
}

void Harness::Start() {
    bot().StartUp();
    Settle();
    // Both results are dropped: the calls only move the two read positions past the start-up
    // lines.
    Replies();
    Transcript();
}

void Harness::Stop() {
    bot().ShutDown();
    Settle();
}

void Harness::Say(const std::string& name, const std::string& text) {
    room_->SayAs(name, text);
    Settle();
}

void Harness::Enter(const std::string& name) {
    room_->Enter(name);
    Settle();
}

void Harness::Leave(const std::string& name) {
    room_->Leave(name);
    Settle();
}

void Harness::Settle() {
    // A bound keeps a broken test from spinning for ever.
    if (!host_->Settle(100000)) ADD_FAILURE() << "the bot never became idle";
}

Lines Harness::Replies() {
    Lines out;
    for (; replies_read_ < lines_.size(); ++replies_read_) {
        // Lines by others are skipped but still count as read.
        if (lines_[replies_read_].first == client().screen_name()) {
            out.push_back(lines_[replies_read_].second);
        }
    }
    return out;
}

Lines Harness::Transcript() {
    Lines out;
    for (; transcript_read_ < lines_.size(); ++transcript_read_) {
        out.push_back(lines_[transcript_read_].first + ": " + lines_[transcript_read_].second);
    }
    return out;
}

std::string Harness::Said() {
    std::string text;
    for (const std::string& line : Replies()) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string Harness::Cells(Column column) {
    std::string text;
    for (const MemberRow& row : state().lst) text += (text.empty() ? "" : "|") + row[column];
    return text;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

Slots SlotsOf(const MemberRow& row) {
    Slots slots;
    for (int n = 1; n <= kMessageSlots; ++n)
        slots[static_cast<std::size_t>(n - 1)] = row[MessageSlot(n)];
    return slots;
}

void SetSlots(MemberRow& row, const Slots& slots) {
    for (int n = 1; n <= kMessageSlots; ++n)
        row[MessageSlot(n)] = slots[static_cast<std::size_t>(n - 1)];
}

// Taking the row by value still changes the table, because a RowEdit refers to the list and sets
// each cell through it.
void SetSlots(RowEdit row, const Slots& slots) {
    for (int n = 1; n <= kMessageSlots; ++n)
        row[MessageSlot(n)] = slots[static_cast<std::size_t>(n - 1)];
}

RowEdit Harness::AddMember(const std::string& handle, const std::string& sns) {
    MemberRow row;
    row[kHandle] = handle;
    row[kSNs] = sns;
    row[kLocked] = "No";
    row[kSeen] = "";
    row[kEnter] = "On";
    row[kVoiced] = "No";
    row[kOP] = "No";
    return EditRow(state().lst, state().lst.Append(std::move(row)));
}

}  // namespace infobot::test_support
