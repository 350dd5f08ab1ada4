// The input box as the place a line waits while the room service can take no more: Enter
// empties it only once the line has been handed on, so nothing typed is ever dropped.

#include <gtest/gtest.h>

#include "client/sim_client.h"

namespace client {
namespace {

// A room service that takes lines only while open.
class GatedRoom final : public RoomService {
public:
    void SignOn(const std::string& name, RoomEvents& events) override {
        events_ = &events;
        events.OnSignedOn(name);
        events.OnJoined("Lobby");
    }
    void Join(const std::string&) override {}
    void Say(const std::string& text) override {
        said.push_back(text);
        answered.push_back(addressee_.name);
    }
    void Answering(const Addressee& addressee) override { addressee_ = addressee; }
    void Eject(const std::string&) override {}
    void Poll() override {
        if (open) events_->OnReadyForLine();
    }
    bool CanTakeLine() const override { return open; }

    bool open = false;
    std::vector<std::string> said;
    std::vector<std::string> answered;  // whom each line said answers

private:
    RoomEvents* events_ = nullptr;
    Addressee addressee_;
};

TEST(SimClientBackPressure, EnterWaitsForTheRoomToTakeTheLine) {
    desktop::SimDesktop desk;
    GatedRoom room;
    SimClient client(desk, room);
    client.SignOn("Info Bot");
    const auto box = client.input_box();
    const auto length = [&] { return desk.SendMessage(box, desktop::WM_GETTEXTLENGTH, 0, 0); };
    desk.SendMessage(box, desktop::WM_SETTEXT, 0, reinterpret_cast<desktop::LParam>("reply"));
    desk.SendMessage(box, desktop::WM_CHAR, 13, 0);
    room.Poll();
    EXPECT_EQ(length(), 5);  // still in the box: the sender keeps waiting for it to empty
    EXPECT_TRUE(room.said.empty());
    room.open = true;
    room.Poll();
    EXPECT_EQ(length(), 0);
    EXPECT_EQ(room.said, std::vector<std::string>{"reply"});
    room.Poll();  // sent once only
    EXPECT_EQ(room.said.size(), 1u);
}

// A line that waits in the box still answers whom it answered when Enter was pressed, though
// the bot has gone on to another person's line meanwhile.
TEST(SimClientBackPressure, AWaitingLineKeepsWhomItAnswers) {
    desktop::SimDesktop desk;
    GatedRoom room;
    SimClient client(desk, room);
    client.SignOn("Info Bot");
    const auto box = client.input_box();
    client.Answering(Addressee{"Alice", true});
    desk.SendMessage(box, desktop::WM_SETTEXT, 0, reinterpret_cast<desktop::LParam>("to Alice"));
    desk.SendMessage(box, desktop::WM_CHAR, 13, 0);
    client.Answering(Addressee{"~guest", false});
    room.open = true;
    room.Poll();
    desk.SendMessage(box, desktop::WM_SETTEXT, 0, reinterpret_cast<desktop::LParam>("to guest"));
    desk.SendMessage(box, desktop::WM_CHAR, 13, 0);
    EXPECT_EQ(room.said, (std::vector<std::string>{"to Alice", "to guest"}));
    EXPECT_EQ(room.answered, (std::vector<std::string>{"Alice", "~guest"}));
}

}  // namespace
}  // namespace client
