#pragma once

// The test harness: a bot wired to the simulated chat client in a local room, on a fake
// clock, with a temporary data folder and canned web pages. A test says lines as named
// people and reads what the room saw.

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chat/bot.h"
#include "client/local_room.h"
#include "client/sim_client.h"
#include "desktop/sim_desktop.h"
#include "rig/bot_host.h"
#include "support/fake_clock.h"
#include "support/printers.h"
#include "support/row_edit.h"

namespace infobot::test_support {

using Lines = std::vector<std::string>;

// A page fetcher that answers from a table and remembers what was asked.
class FakePages final : public PageFetcher {
public:
    std::string GetPage(const std::string& url) override;
    std::map<std::string, std::string> pages;
    std::vector<std::string> requested;
    // Runs inside GetPage, as if the fetch blocked while it ran.
    std::function<void(const std::string& url)> while_fetching;
};

struct HarnessOptions {
    std::string screen_name = "InfoBot";
    std::string room = "Lobby";
    bool start = true;  // run the start-up sequence in the constructor
    // The data folder to use and leave behind (a restart after a crash); empty: a fresh one
    // of the harness's own, removed at the end.
    std::filesystem::path data_dir = {};
    // The web the bot fetches from; the canned pages of pages() when null.
    PageFetcher* fetcher = nullptr;
};

// Writes bytes as the whole file at path; returns its bytes.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

// Returns piece repeated times times.
std::string Repeat(std::string_view piece, int times);

using Slots = std::array<std::string, kMessageSlots>;
// The five message slots of a row, and the other way round.
Slots SlotsOf(const MemberRow& row);
void SetSlots(MemberRow& row, const Slots& slots);
void SetSlots(RowEdit row, const Slots& slots);

class Harness {
public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Runs the start-up sequence (when the options did not) and forgets its announcement.
    void Start();
    // Runs the shut-down sequence.
    void Stop();

    // name says text in the room; returns when the bot has handled everything.
    void Say(const std::string& name, const std::string& text);
    void Enter(const std::string& name);
    void Leave(const std::string& name);
    // Pumps events until the bot is idle.
    void Settle();

    // The bot's own lines since the last call, in room order.
    Lines Replies();
    // Every line the room showed since the last call, as "SENDER: TEXT".
    Lines Transcript();
    // The bot's lines since the last call, joined by line breaks.
    std::string Said();
    // One cell of every row, in table order, joined by "|".
    std::string Cells(Column column);

    // Registers name with handle directly in the member table (no reply); returns the row.
    RowEdit AddMember(const std::string& handle, const std::string& sns);
    // A row of the member table, to change cells of.
    RowEdit Edit(std::size_t row) { return EditRow(state().lst, row); }

    BotState& state() { return bot().state(); }
    Bot& bot() { return host_->bot(); }
    Aol& aol() { return bot().aol(); }
    FakeClock& clock() { return clock_; }
    FakePages& pages() { return pages_; }
    Settings& settings() { return host_->settings(); }
    client::LocalRoom& room() { return *room_; }
    client::SimClient& client() { return host_->client(); }
    desktop::SimDesktop& desktop() { return host_->sim_desktop(); }
    BotHost& host() { return *host_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    const std::string& screen_name() const { return screen_name_; }

    // The numbers RandomIndex draws, in order; 0 when none are left.
    std::deque<double> randoms;
    // Set when the bot ended the program.
    bool ended = false;
    // What the bot wrote to the operator's log.
    Lines log;

private:
    std::string screen_name_;
    std::filesystem::path data_dir_;
    bool own_data_dir_;
    FakeClock clock_;
    FakePages pages_;
    client::LocalRoom* room_ = nullptr;  // the host's
    std::unique_ptr<BotHost> host_;
    std::vector<std::pair<std::string, std::string>> lines_;
    std::size_t replies_read_ = 0;
    std::size_t transcript_read_ = 0;
};

}  // namespace infobot::test_support
