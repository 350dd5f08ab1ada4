/*
 * Checks how a person is picked by name from the room's people list and then ignored or ejected
 * through the client's own buttons. Each test builds a room, calls by name, lets the simulated
 * desktop settle, and then compares the list selection, the ignore state, the people present and
 * the transcript. The names are read out of the client process's memory, so several tests also
 * check that no process handle stays open. The bot has a row in the same list, which makes
 * skipping itself part of the matching rules.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace infobot {
namespace {

using desktop::Hwnd;
using test_support::Harness;
using test_support::HarnessOptions;
using test_support::Lines;

// A harness whose room holds the bot (first in the people list) and then people, in order.
std::unique_ptr<Harness> RoomWith(const std::vector<std::string>& people,
                                  const std::string& own = "InfoBot") {
    // Transcript() and Replies() hand over what has gathered since their last call. Their results
    // are dropped here so that the arrivals and the bot's answers to them do not show up in a
    // test's expectations.
    auto h = std::make_unique<Harness>(HarnessOptions{.screen_name = own});
    for (const std::string& name : people) h->Enter(name);
    h->Transcript();
    h->Replies();
    return h;
}

// The name of the person selected in the people list, or "" when nobody is.
std::string Selected(Harness& h) {
    // A negative index means no selection, so it has to be ruled out before the cast to an
    // unsigned type.
    const int i = h.client().selected();
    return i < 0 ? std::string() : h.client().people()[static_cast<std::size_t>(i)];
}

// The children of parent of class_name, in child order.
std::vector<Hwnd> ChildrenOf(Harness& h, Hwnd parent, const std::string& class_name) {
    // Child order is kept because callers pick icons by position, such as icons[11] for the ignore
    // button.
    std::vector<Hwnd> out;
    for (const Hwnd child : h.desktop().Children(parent)) {
        if (h.desktop().ClassName(child) == class_name) out.push_back(child);
    }
    return out;
}

TEST(IgnoreByName, SelectsTheFirstMatchInListOrderAndAnnouncesItLowerCased) {
    struct Case {
        const char* name;
        std::string wanted;
        NameMatch match;
        std::string acted_on;   // "" when nothing is selected or said
        std::string announced;  // the name as the announcement gives it
    } const cases[] = {
        {"part of a name", "bob", NameMatch::kPart, "Bobby", "bobby"},
        {"capitals in the wanted text", "BoB", NameMatch::kPart, "Bobby", "bobby"},
        {"blanks kept", "b bo", NameMatch::kPart, "Rob Bobson", "rob bobson"},
        {"no match", "zed", NameMatch::kPart, "", ""},
        {"whole name only", "bob", NameMatch::kWhole, "bob", "bob"},
        {"whole name in capitals", "BOB", NameMatch::kWhole, "bob", "bob"},
        {"part is not whole", "bobb", NameMatch::kWhole, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list reads InfoBot, Bobby, Rob Bobson, bob. A partial "bob" stops at Bobby although
        // an exact bob comes later, "b bo" matches across the blank in Rob Bobson, and a
        // whole-name "bob" passes over the first three rows.
        auto h = RoomWith({"Bobby", "Rob Bobson", "bob"});
        h->aol().IgnoreByName(c.wanted, c.match, IgnoreAction::kIgnore);
        h->Settle();
        EXPECT_EQ(Selected(*h), c.acted_on);
        // When nobody should be acted on, this asks about the empty name and expects false, so one
        // check serves both outcomes.
        EXPECT_EQ(h->client().IsIgnored(c.acted_on), !c.acted_on.empty());
        EXPECT_EQ(h->Transcript(), c.announced.empty()
                                       ? Lines{}
                                       : Lines{"InfoBot: " + c.announced + ", has been ignored."});
        // This holds for the cases without a match too: the handle must be closed on that path as
        // well.
        EXPECT_EQ(h->desktop().OpenHandleCount(), 0u);
    }
}

TEST(IgnoreByName, PressesTheSameSwitchForIgnoreAndUnignore) {
    auto h = RoomWith({"Bobby"});
    h->aol().IgnoreByName("bob", NameMatch::kPart, IgnoreAction::kIgnore);
    // Said while Bobby is ignored, so the client does not show it and it is absent from the
    // transcript expected below.
    h->Say("Bobby", "can you hear me");
    EXPECT_TRUE(h->client().IsIgnored("Bobby"));
    h->aol().IgnoreByName("bob", NameMatch::kPart, IgnoreAction::kUnignore);
    h->Say("Bobby", "now you can");
    EXPECT_FALSE(h->client().IsIgnored("Bobby"));
    // The flag only chooses the words: two "ignores" in a row switch the ignoring on and off.
    h->aol().IgnoreByName("bob", NameMatch::kPart, IgnoreAction::kIgnore);
    h->aol().IgnoreByName("bob", NameMatch::kPart, IgnoreAction::kIgnore);
    h->Say("Bobby", "still here");
    // Four presses in all, on, off, on, off, leave Bobby heard again although the last two were
    // both announced as "ignored".
    EXPECT_FALSE(h->client().IsIgnored("Bobby"));
    EXPECT_EQ(h->Transcript(),
              (Lines{"InfoBot: bobby, has been ignored.", "InfoBot: bobby, has been Unignored.",
                     "Bobby: now you can", "InfoBot: bobby, has been ignored.",
                     "InfoBot: bobby, has been ignored.", "Bobby: still here"}));
}

// The bot's row is recognised by the whole name as the list holds it, not by a prefix: "info
// botany" begins with the own name "Info Bot" and is still acted on. "InformationBotXYZ" is listed
// as "InformationBotXY", so comparing the full 17 characters would miss the bot's own row.
// "Informationsbotö" is 16 bytes in the client's code page but 17 in UTF-8, so the cut must be
// made after conversion.
TEST(RosterAccess, NeverActsOnTheBotItself) {
    struct Case {
        const char* name;
        std::string own;
        std::vector<std::string> people;
        std::string wanted;
        std::string acted_on;
    } const cases[] = {
        {"only the bot matches", "InfoBot", {"Bobby"}, "info", ""},
        {"a second match is acted on", "InfoBot", {"Bobby", "InfoFan"}, "info", "InfoFan"},
        {"own name with a blank", "Info Bot", {"info botany"}, "info bot", "info botany"},
        // The people list keeps 16 bytes of a longer own name; that cut name is still the bot.
        {"own name longer than 16", "InformationBotXYZ", {"Bobby"}, "information", ""},
        {"own name outside the code page", "Info中Bot", {"InfoFan"}, "info", "InfoFan"},
        {"own name of 16 with ö", "Informationsbotö", {"Bobby"}, "bot", ""},
        {"long own name, second match",
         "InformationBotXYZ",
         {"informationfan"},
         "information",
         "informationfan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool eject : {false, true}) {
            // Ignoring and ejecting each get a fresh room, because the first action would change
            // the list that the second one searches.
            auto h = RoomWith(c.people, c.own);
            if (eject) {
                h->aol().EjectByName(c.wanted, NameMatch::kPart);
            } else {
                h->aol().IgnoreByName(c.wanted, NameMatch::kPart, IgnoreAction::kIgnore);
            }
            h->Settle();
            SCOPED_TRACE(eject ? "eject" : "ignore");
            const auto& people = h->room().People();
            EXPECT_NE(std::find(people.begin(), people.end(), c.own), people.end());
            EXPECT_FALSE(h->client().IsIgnored(c.own));
            if (c.acted_on.empty()) {
                // The bot's row must not even be selected, since a press of either button acts on
                // the selected person.
                EXPECT_EQ(Selected(*h), "");
                EXPECT_EQ(h->Transcript(), Lines{});
            } else if (eject) {
                EXPECT_EQ(std::find(people.begin(), people.end(), c.acted_on), people.end());
            } else {
                EXPECT_TRUE(h->client().IsIgnored(c.acted_on));
            }
        }
    }
}

// The announcement repeats the name as read from the list, which makes the bytes that were read
// visible in the transcript. For "Abcdefghijklmnopqrst" the list ends at "p": "qrst" finds
// nothing, while "klmnop" matches and the shortened name is announced. Lower-casing has to cover
// accented letters as well, so "ÉMILE" is found by "émile".
TEST(RosterAccess, ReadsSixteenBytesOfEachName) {
    struct Case {
        std::string person;
        std::string wanted;
        std::string announced;  // "" when nothing matches
    } const cases[] = {
        {"Abcdefghijklmnop", "mnop", "abcdefghijklmnop"},  // 16: no zero byte, read whole
        {"Abcdefghijklmnopqrst", "qrst", ""},              // the client keeps 16 bytes
        {"Abcdefghijklmnopqrst", "klmnop", "abcdefghijklmnop"},
        {"ÉMILE", "émile", "émile"},
        // One byte per character in the client's code page: 16 characters with "ö" fit.
        {"Abcdefghijklmnoö", "noö", "abcdefghijklmnoö"},
        {"Abcdefghijklmnoöxyz", "noö", "abcdefghijklmnoö"},
        {"Œuvre€", "œuvre€", "œuvre€"},  // characters of 0x80..0x9F
        {"Bob中", "bob?", "bob?"},       // outside the code page: '?', as Windows writes it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.person);
        auto h = RoomWith({c.person});
        h->aol().IgnoreByName(c.wanted, NameMatch::kPart, IgnoreAction::kIgnore);
        h->Settle();
        EXPECT_EQ(h->Transcript(), c.announced.empty()
                                       ? Lines{}
                                       : Lines{"InfoBot: " + c.announced + ", has been ignored."});
    }
}

TEST(RosterAccess, ReadRosterNameOfAMissingEntryIsEmpty) {
    auto h = RoomWith({"Bobby"});
    Aol& aol = h->aol();
    const Hwnd list = aol.RoomListBox();
    // The reads below make sense only on the real list with exactly two rows, so a mismatch ends
    // the test here.
    ASSERT_EQ(list, h->client().people_list());
    ASSERT_EQ(aol.RosterCount(list), 2);
    desktop::ProcessId pid = 0;
    h->desktop().GetWindowThreadProcessId(list, &pid);
    // The names live in the memory of the process that owns the list, and reading them needs a
    // handle with PROCESS_VM_READ. ReadRosterName works on the caller's handle, so this test
    // closes it itself.
    const auto process = h->desktop().OpenProcess(
        desktop::STANDARD_RIGHTS_REQUIRED | desktop::PROCESS_VM_READ, false, pid);
    EXPECT_EQ(aol.ReadRosterName(process, list, 0), "infobot");
    EXPECT_EQ(aol.ReadRosterName(process, list, 1), "bobby");
    // Valid rows are 0 and 1; one past the end and a negative index both give an empty name rather
    // than a neighbour's.
    EXPECT_EQ(aol.ReadRosterName(process, list, 2), "");
    EXPECT_EQ(aol.ReadRosterName(process, list, -1), "");
    h->desktop().CloseHandle(process);
}

// Both names contain "bob" whatever the capitals, but one call removes just the first. The sole
// line is the room's own notice, as the bot announces an ignore but not an eject.
TEST(EjectByName, EjectsWithoutAWord) {
    auto h = RoomWith({"Bobby", "bob"});
    h->aol().EjectByName("BOB", NameMatch::kPart);
    h->Settle();
    EXPECT_EQ(h->Transcript(), (Lines{"OnlineHost: Bobby has left the room."}));
    EXPECT_EQ(h->room().People(), (std::vector<std::string>{"InfoBot", "bob"}));
    EXPECT_EQ(h->desktop().OpenHandleCount(), 0u);
}

TEST(RosterAccess, WithoutAPeopleListNothingHappens) {
    struct Case {
        const char* name;
        void (*setup)(Harness&);
    } const cases[] = {
        {"client closed", [](Harness& h) { h.client().Close(); }},
        // A room window with four icons is still a chat room, but not one with a roster.
        {"fewer than five icons",
         [](Harness& h) {
             const auto icons = ChildrenOf(h, h.client().chat_window(), "_AOL_Icon");
             // Starting at index 4 leaves icons 0 to 3. The handles were collected beforehand, so
             // destroying windows does not disturb the loop.
             for (std::size_t i = 4; i < icons.size(); ++i) h.desktop().DestroyWindow(icons[i]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = RoomWith({"Bobby"});
        c.setup(*h);
        h->aol().IgnoreByName("bob", NameMatch::kPart, IgnoreAction::kIgnore);
        h->aol().EjectByName("bob", NameMatch::kPart);
        h->Settle();
        EXPECT_EQ(h->aol().FindRosterRoom(), 0u);
        EXPECT_EQ(h->Transcript(), Lines{});
        EXPECT_FALSE(h->client().IsIgnored("Bobby"));
        EXPECT_EQ(h->desktop().OpenHandleCount(), 0u);
    }
    // With four icons the room still takes replies, so silence above was not for want of one.
    auto h = RoomWith({"Bobby"});
    // Picks the four-icon case by its position, so the order of the table above matters.
    cases[1].setup(*h);
    h->aol().ChatSend("still talking");
    h->Settle();
    EXPECT_EQ(h->Transcript(), Lines{"InfoBot: still talking"});
}

TEST(RosterAccess, ButtonsBelongToTheTopmostWindow) {
    // An instant-message window in front of the room has no icons: the buttons are missing,
    // nothing happens in the client, but the ignore is still announced.
    auto h = RoomWith({"Bobby"});
    auto& desk = h->desktop();
    // A sibling of the chat window under the same parent, so bringing it to the top puts it in
    // front of the room.
    const Hwnd im = desk.CreateWindow("AOL Child", "IM with Bobby", h->client().mdi_client(),
                                      h->client().process());
    desk.BringToTop(im);
    EXPECT_EQ(h->aol().IgnoreButton(), 0u);
    EXPECT_EQ(h->aol().EjectButton(), 0u);
    h->aol().IgnoreByName("bob", NameMatch::kPart, IgnoreAction::kIgnore);
    h->aol().EjectByName("bob", NameMatch::kPart);
    h->Settle();
    // The room is found even from behind, so the row gets selected; only the button lookup depends
    // on which window is in front.
    EXPECT_EQ(Selected(*h), "Bobby");
    EXPECT_FALSE(h->client().IsIgnored("Bobby"));
    EXPECT_EQ(h->Transcript(), Lines{"InfoBot: bobby, has been ignored."});

    const auto icons = ChildrenOf(*h, h->client().chat_window(), "_AOL_Icon");
    desk.BringToTop(h->client().chat_window());
    // Positions count from zero, so these are the twelfth and thirteenth icons of the chat window.
    EXPECT_EQ(h->aol().IgnoreButton(), icons[11]);
    EXPECT_EQ(h->aol().EjectButton(), icons[12]);
}

TEST(FindRosterRoom, PumpsBetweenTheWindowsItTests) {
    auto h = RoomWith({});
    int pumps = 0;
    // The timer ticks when the desktop pumps, which turns the number of pumps into something a
    // test can count.
    const auto timer = h->desktop().SetTimer([&] { ++pumps; });
    EXPECT_EQ(h->aol().FindRosterRoom(), h->client().chat_window());
    EXPECT_EQ(pumps, 0);
    for (const char* title : {"IM with Ann", "IM with Bob"}) {
        const Hwnd im = h->desktop().CreateWindow("AOL Child", title, h->client().mdi_client(),
                                                  h->client().process());
        h->desktop().BringToTop(im);
    }
    EXPECT_EQ(h->aol().FindRosterRoom(), h->client().chat_window());
    // The two message windows are tested and rejected before the room, with one pump after each;
    // when the room was in front, no pump was needed.
    EXPECT_EQ(pumps, 2);
    // The tick refers to a local that is destroyed before the harness, so the timer is removed
    // while that local still exists.
    h->desktop().KillTimer(timer);
}

}  // namespace
}  // namespace infobot
