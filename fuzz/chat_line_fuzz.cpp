// Feeds arbitrary chat lines, from arbitrary senders, to a bot with a few members, a
// banned list and quotes. Any crash, hang or sanitizer finding is a fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/local_room.h"
#include "common/text.h"
#include "rig/bot_host.h"
#include "support/fake_clock.h"

namespace {

using namespace infobot;

class CannedPages final : public PageFetcher {
public:
    std::string GetPage(const std::string& url) override { return url + " <b>weird</b> %"; }
};

struct Rig {
    test_support::FakeClock clock;
    CannedPages pages;
    BotHost wired{
        Settings{}, std::make_unique<client::LocalRoom>(),
        HostServices{clock, pages, [] { return 0.999999; }, [] {}, [](std::string_view) {}},
        BotHostOptions{.pace = 0}};
    Bot& bot = wired.bot();

    Rig() { bot.StartUp(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kSenders[] = {"InfoBot",    "Bob",       "bob smith",
                                           "OnlineHost", "Op Erator", ""};
    Rig rig;
    MemberRow row;
    row[kHandle] = "Bob";
    row[kSNs] = "BobSmith,bob2,";
    row[kLocked] = "No";
    row[kEnter] = "On";
    row[kVoiced] = "by Op";
    row[kOP] = "by Op";
    row[kMSG1] = "[x] hi";
    rig.bot.state().lst.Append(row);
    rig.bot.state().List2.Add("[Bob] a quote");
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Each line: the first byte picks the sender, the rest is the text.
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.empty()) continue;
        const char* sender = kSenders[static_cast<unsigned char>(line[0]) % 6];
        rig.bot.intake().ChatLine(sender, DecodeText(line.substr(1)));
        for (int i = 0; i < 1000 && !rig.bot.Idle(); ++i) rig.wired.desktop().Pump();
    }
    return 0;
}
