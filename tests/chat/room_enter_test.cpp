/*
 * Tests the switches for greeting people who enter the room. One command sets a member's own
 * preference in the Enter column, one sets the room-wide value in lblEnter, and one overwrites the
 * Enter column of all rows. The last test puts the two levels together: an arrival is answered
 * only when both the room and the member have it on.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;

// Bob is a plain member, Oscar an operator; Eve's OP cell is empty and Ned's "NO".
void AddRegulars(Harness& h) {
    // Bob is row 0, followed by Oscar, Eve and Ned; the joined Enter columns below follow this
    // order. Rows start with Enter "On".
    h.AddMember("Bob", "Bob,");
    h.AddMember("Oscar", "Oscar,")[kOP] = "by InfoBot";
    h.AddMember("Eve", "Eve,")[kOP] = "";
    h.AddMember("Ned", "Ned,")[kOP] = "NO";
}

TEST(RoomEnter, Enter) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        const char* bob_before;
        const char* bob_after;
        const char* said;
    } const cases[] = {
        {"off in capitals", "Bob", ".enter OFF", "On", "Off", "Bob, your chat enter is now off."},
        {"on", "Bob", ".ENTER on", "Off", "On", "Bob, your chat enter is now on."},
        {"another word", "Bob", ".enter maybe", "Off", "Off", ""},
        {"two blanks", "Bob", ".enter  on", "Off", "Off", ""},
        {"no argument", "Bob", ".enter", "Off", "Off", ""},
        {"non-member", "Guest", ".enter on", "Off", "Off", "Guest, register a handle first."},
        {"non-member, another word", "Guest", ".enter maybe", "Off", "Off",
         "Guest, register a handle first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AddRegulars(h);
        // Where a change is expected, Bob starts with the opposite value; otherwise a command that
        // did nothing would pass.
        h.Edit(0)[kEnter] = c.bob_before;
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Said(), c.said);
        // The other three rows must remain "On", as the command touches only the sender's own.
        EXPECT_EQ(h.Cells(kEnter), std::string(c.bob_after) + "|On|On|On");
    }
}

// Members without rank are refused silently; only a stranger hears "Access Denied". Ned's "NO" is
// refused like "No" because both are two characters long.
TEST(RoomEnter, RoomEnter) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        const char* room_enter;  // lblEnter afterwards
        const char* said;
    } const cases[] = {
        {"operator, off", "Oscar", ".roomenter off", "Off", "\"Room Enter\" is now off."},
        {"operator, ON", "Oscar", ".roomenter ON", "On", "\"Room Enter\" is now on."},
        {"operator, another word", "Oscar", ".roomenter none", "On", ""},
        // The test is the length of the OP cell, so an empty cell passes.
        {"empty OP cell", "Eve", ".roomenter off", "Off", "\"Room Enter\" is now off."},
        {"not an operator", "Bob", ".roomenter off", "On", ""},
        {"any two characters are refused", "Ned", ".roomenter off", "On", ""},
        {"non-member", "Guest", ".roomenter off", "On", "Guest, Access Denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AddRegulars(h);
        h.state().lblEnter = "On";
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Said(), c.said);
        EXPECT_EQ(h.state().lblEnter, c.room_enter);
        EXPECT_EQ(h.Cells(kEnter), "On|On|On|On");  // members' own preferences stay
    }
}

TEST(RoomEnter, AllEnter) {
    Harness h;
    AddRegulars(h);
    // Bob starts with "Off", so the first step proves that an individual choice is overwritten.
    h.Edit(0)[kEnter] = "Off";
    struct Step {
        const char* sender;
        const char* line;
        const char* enter;  // every row's Enter afterwards
        const char* said;
    } const steps[] = {
        {"Oscar", ".allenter on", "On|On|On|On",
         "All members \"Room Enter\" had been set to [on]."},
        {"Oscar", ".allenter OFF", "Off|Off|Off|Off",
         "All members \"Room Enter\" had been set to [off]."},
        {"Oscar", ".allenter maybe", "Off|Off|Off|Off", ""},
        {"Bob", ".allenter on", "Off|Off|Off|Off", ""},
        {"Ned", ".allenter on", "Off|Off|Off|Off", ""},
        {"Guest", ".allenter on", "Off|Off|Off|Off", "Guest, your not a member."},
        {"Eve", ".allenter On", "On|On|On|On", "All members \"Room Enter\" had been set to [on]."},
    };
    // The harness is kept over all steps. The refused ones ask for "on" while every row is "Off",
    // so a command wrongly obeyed would be visible.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.sender) + ": " + s.line);
        h.Say(s.sender, s.line);
        EXPECT_EQ(h.Said(), s.said);
        EXPECT_EQ(h.Cells(kEnter), s.enter);
        EXPECT_EQ(h.state().lblEnter, "On");  // the room-wide setting is another thing
    }
}

// The operator test of both commands is the number of characters in the OP cell, whatever
// they are; "\xc3\x91o" is two characters in three bytes.
TEST(RoomEnter, OperatorTestCountsTheCharactersOfTheOpCell) {
    const struct {
        const char* op;
        bool allowed;
    } cases[] = {
        {"No", false}, {"\xc3\x91o", false}, {"", true},
        {"N", true},   {"Nos", true},        {"by Ann", true},
    };
    // Counted in bytes, the accented cell would have length three and pass as "Nos" does; it is
    // refused because characters are counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        Harness h;
        h.AddMember("Ann", "Ann,")[kOP] = c.op;
        h.Say("Ann", ".roomenter off");
        EXPECT_EQ(h.Said(), c.allowed ? "\"Room Enter\" is now off." : "");
        EXPECT_EQ(h.state().lblEnter, c.allowed ? "Off" : "On");
        h.Say("Ann", ".allenter off");
        EXPECT_EQ(h.Said(), c.allowed ? "All members \"Room Enter\" had been set to [off]." : "");
        EXPECT_EQ(h.Cells(kEnter), c.allowed ? "Off" : "On");
    }
}

// The room-wide setting silences arrivals while it is off; a member's own "Off" outlasts it.
TEST(RoomEnter, RoomSettingAndOwnPreferenceBothSilenceArrivals) {
    Harness h;
    AddRegulars(h);
    h.Edit(0)[kEnter] = "Off";
    // An arrival is announced by a line from "OnlineHost", so speaking as that sender triggers the
    // greeting. The result is the bot's answer alone, empty when it stays silent.
    const auto arrive = [&](const std::string& name) {
        h.Say("OnlineHost", name + " has entered the room.");
        return h.Said();
    };
    h.Say("Oscar", ".roomenter off");
    EXPECT_EQ(h.Said(), "\"Room Enter\" is now off.");
    // Eve's own preference is "On", so this silence comes from the room-wide setting.
    EXPECT_EQ(arrive("Eve"), "");
    h.Say("Oscar", ".roomenter on");
    EXPECT_EQ(h.Said(), "\"Room Enter\" is now on.");
    // The room is on again, so only Bob's own "Off" can explain the silence; Eve's greeting next
    // shows that arrivals are being answered.
    EXPECT_EQ(arrive("Bob"), "");
    EXPECT_EQ(arrive("Eve"), "[Eve] you have no messages.");
    EXPECT_EQ(h.Cells(kEnter), "Off|On|On|On");
}

}  // namespace
}  // namespace infobot
