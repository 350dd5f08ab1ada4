/*
 * Drives the simulated client's people list, icon buttons and keyword box with window messages and
 * memory reads, the way a separate program would, and checks what the room and the client make of
 * them. The fixture signs a bot on to a local room and opens a process handle for reading; people
 * then enter, leave or speak through the room, and the client's list follows. List positions lead
 * to entry records, and those to name blocks in the client's memory. The bot itself holds position
 * 0, so the first person to enter is at position 1.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "client/local_room.h"
#include "client/sim_client.h"

namespace client {
namespace {

using desktop::Hwnd;
using desktop::LParam;

struct SimClientControls : ::testing::Test {
    desktop::SimDesktop desk;
    LocalRoom room{"Lobby"};
    SimClient client{desk, room};
    std::vector<std::string> shown;
    desktop::ProcessHandle process = 0;

    void SetUp() override {
        client.on_line = [this](const std::string& s, const std::string& t) {
            shown.push_back(s + ": " + t);
        };
        client.SignOn("InfoBot");
        process = desk.OpenProcess(desktop::PROCESS_VM_READ, false, client.process());
    }
    void TearDown() override { desk.CloseHandle(process); }

    // Reads size bytes of the client's memory; nullopt when the read fails.
    template <std::size_t N>
    std::optional<std::array<std::uint8_t, N>> Read(std::uint64_t address) {
        std::array<std::uint8_t, N> bytes{};
        if (!desk.ReadProcessMemory(process, address, bytes.data(), N, nullptr)) {
            return std::nullopt;
        }
        return bytes;
    }
    // The address A stored at +28 of the entry record at position.
    std::uint32_t NameBlock(int position) {
        const auto record = static_cast<std::uint32_t>(
            desk.SendMessage(client.people_list(), desktop::LB_GETITEMDATA,
                             static_cast<desktop::WParam>(position), 0));
        const auto p = Read<4>(record + 28);
        // EXPECT rather than ASSERT, which GoogleTest allows only in functions returning void;
        // after a failed read the caller gets 0.
        EXPECT_TRUE(p.has_value());
        if (!p) return 0;
        // The address is stored low byte first: bytes 10 20 30 00 (hex) make 0x00302010. Each byte
        // is widened to unsigned before the shift, since a uint8_t promotes to int and 0x80 or
        // more shifted by 24 would reach the sign bit.
        return static_cast<std::uint32_t>((*p)[0]) | static_cast<std::uint32_t>((*p)[1]) << 8 |
               static_cast<std::uint32_t>((*p)[2]) << 16 |
               static_cast<std::uint32_t>((*p)[3]) << 24;
    }
    void Select(int position) {
        desk.SendMessage(client.people_list(), desktop::LB_SETCURSEL,
                         static_cast<desktop::WParam>(position), 0);
    }
    void Press(int icon) {
        std::vector<Hwnd> icons;
        for (const Hwnd child : desk.Children(client.chat_window())) {
            if (desk.ClassName(child) == "_AOL_Icon") icons.push_back(child);
        }
        // Icons are numbered from 1 in child order, so 12 is index 11; at() throws if the window
        // has fewer.
        const Hwnd button = icons.at(static_cast<std::size_t>(icon - 1));
        // The two messages together count as one press. If each of them switched the ignore state,
        // the second would undo the first and the ignore test would fail.
        desk.SendMessage(button, desktop::WM_LBUTTONDOWN, 0, 0);
        desk.SendMessage(button, desktop::WM_KEYUP, desktop::VK_SPACE, 0);
    }
};

TEST_F(SimClientControls, KeepsOneEntryRecordPerPersonWithA16ByteName) {
    struct Case {
        std::string person;
        std::string field;  // the 16 bytes at A+6, zeros written as '\0'
    } const cases[] = {
        {"Bob", std::string("Bob") + std::string(13, '\0')},
        {"Rob Bobson", std::string("Rob Bobson") + std::string(6, '\0')},
        {"Abcdefghijklmnop", "Abcdefghijklmnop"},
        {"Abcdefghijklmnopqrst", "Abcdefghijklmnop"},
        // Windows-1252, one byte per character: "é" is 0xE9 and 16 characters fit.
        {"Abcdefghijklmnoé", "Abcdefghijklmno\xE9"},
        {"Bob中", std::string("Bob?") + std::string(12, '\0')},  // not in the code page
    };
    for (const Case& c : cases) room.Enter(c.person);
    ASSERT_EQ(desk.SendMessage(client.people_list(), desktop::LB_GETCOUNT, 0, 0),
              static_cast<desktop::LResult>(std::size(cases) + 1));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.person);
        const std::uint32_t a = NameBlock(i + 1);
        // A name of 16 or more characters fills the field and leaves no terminating zero, so the
        // field is compared as 16 bytes and not as a C string.
        const auto field = Read<16>(std::uint64_t{a} + 6);
        ASSERT_TRUE(field.has_value());
        EXPECT_EQ(std::string(field->begin(), field->end()), c.field);
        // The field ends the block: a read one byte longer fails.
        EXPECT_FALSE(Read<17>(std::uint64_t{a} + 6).has_value());
    }
}

TEST_F(SimClientControls, EntryRecordsFollowArrivalsAndDeparturesAnywhereInTheList) {
    std::vector<std::uint32_t> gone;  // name blocks of people who left: given back
    // gone is captured by reference, so each call also checks the blocks added since the last one.
    // Besides being unreadable after a departure, such an address must not be given to a later
    // arrival here, or the read would succeed.
    const auto expect_records = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<std::string>& people = client.people();
        ASSERT_EQ(desk.SendMessage(client.people_list(), desktop::LB_GETCOUNT, 0, 0),
                  static_cast<desktop::LResult>(people.size()));
        for (std::size_t i = 0; i < people.size(); ++i) {
            const auto field = Read<16>(std::uint64_t{NameBlock(static_cast<int>(i))} + 6);
            ASSERT_TRUE(field.has_value()) << i;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(field->data())), people[i]);
        }
        for (const std::uint32_t a : gone) EXPECT_FALSE(Read<1>(std::uint64_t{a} + 6).has_value());
    };
    for (const char* name : {"Ann", "Bob", "Cy", "Dee"}) room.Enter(name);
    expect_records("four arrived");
    // Taken before Bob leaves: afterwards position 2 belongs to Cy and position 3 to Dee.
    gone.push_back(NameBlock(2));
    room.Leave("Bob");
    expect_records("one in the middle left");
    gone.push_back(NameBlock(3));
    room.Leave("Dee");
    room.Enter("Eve");
    room.Enter("Bob");
    expect_records("the last left, two arrived");
}

TEST_F(SimClientControls, TwelfthIconSwitchesIgnoringOfTheSelectedPerson) {
    room.Enter("Bobby");
    room.Enter("Ann");
    Select(1);
    Press(12);
    room.SayAs("Bobby", "hidden");
    room.SayAs("Ann", "shown");
    // Bobby is still selected, so the second press ends the ignoring; the line said in between is
    // not shown later.
    Press(12);
    room.SayAs("Bobby", "back");
    EXPECT_EQ(shown, (std::vector<std::string>{"OnlineHost: Bobby has entered the room.",
                                               "OnlineHost: Ann has entered the room.",
                                               "Ann: shown", "Bobby: back"}));
}

TEST_F(SimClientControls, ThirteenthIconEjectsTheSelectedPerson) {
    room.Enter("Bobby");
    room.Enter("Ann");
    shown.clear();
    Select(2);
    Press(13);
    EXPECT_EQ(shown, (std::vector<std::string>{"OnlineHost: Ann has left the room."}));
    EXPECT_EQ(room.People(), (std::vector<std::string>{"InfoBot", "Bobby"}));
    // Nobody selected: the button does nothing.
    Select(-1);
    Press(13);
    EXPECT_EQ(room.People().size(), 2u);
}

TEST_F(SimClientControls, KeywordBoxGoesToPrivateRooms) {
    struct Case {
        std::string typed;
        std::string room;
    } const cases[] = {
        {"aol://2719:2-2-hideout", "hideout"},
        {"aol://2719:2-2-Back Room", "Back Room"},
        {"weather", "Back Room"},  // not a private-room address: stays
    };
    // The rows share one client and run in order: the last expects the room the second one
    // entered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        desk.SendMessage(client.keyword_box(), desktop::WM_SETTEXT, 0,
                         reinterpret_cast<LParam>(c.typed.c_str()));
        desk.SendMessage(client.keyword_box(), desktop::WM_CHAR, 32, 0);
        desk.SendMessage(client.keyword_box(), desktop::WM_CHAR, 13, 0);
        EXPECT_EQ(room.CurrentRoom(), c.room);
        EXPECT_EQ(desk.Title(client.chat_window()), c.room);
        const Hwnd mdi = client.mdi_client();
        // The chat window must stay the first "aol child", since a search from the start of the
        // MDI client's children takes the first match.
        EXPECT_EQ(desk.FindWindowEx(mdi, 0, "aol child"), client.chat_window());
    }
}

}  // namespace
}  // namespace client
