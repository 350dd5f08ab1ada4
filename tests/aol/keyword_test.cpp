/*
 * Checks which messages reach the client's keyword box, that a private-room address moves the
 * client, and how the bot's screen name is read from a window title. A hand-built window chain
 * records raw messages where exact keystrokes matter; elsewhere a full simulated client is driven
 * and judged by its room, titles and transcript. Table cases change the window tree first and then
 * make the call, each on a fresh harness so that the damage does not carry over.
 */
#include <gtest/gtest.h>

#include "desktop/sim_desktop.h"
#include "support/fake_clock.h"
#include "support/harness.h"

namespace infobot {
namespace {

using desktop::Hwnd;
using test_support::Harness;
using test_support::HarnessOptions;

// A bare client main window whose keyword box records every message it gets.
struct KeywordBoxSpy {
    // Declared before aol because members are built in declaration order and aol's constructor
    // takes both desk and clock.
    desktop::SimDesktop desk;
    test_support::FakeClock clock;
    Aol aol{desk, clock};
    std::vector<std::string> messages;

    // Each window becomes the parent of the next, which puts the Edit four levels below the frame.
    // Its handler captures this, so a spy must stay where it was constructed.
    KeywordBoxSpy() {
        const auto pid = desk.CreateProcess();
        Hwnd parent = desk.CreateWindow("AOL Frame25", "America  Online", 0, pid);
        for (const char* cls : {"AOL Toolbar", "_AOL_Toolbar", "_AOL_Combobox"}) {
            parent = desk.CreateWindow(cls, "", parent, pid);
        }
        desk.CreateWindow("Edit", "", parent, pid,
                          [this](std::uint32_t m, desktop::WParam w, desktop::LParam l) {
                              messages.push_back(Describe(m, w, l));
                              return std::optional<desktop::LResult>(0);
                          });
    }
    static std::string Describe(std::uint32_t m, desktop::WParam w, desktop::LParam l) {
        // Here lparam points to the text, which is copied at once because the sender's buffer need
        // not outlive the call. Unexpected kinds of message are recorded by number, so they break
        // the comparison instead of passing unseen.
        if (m == desktop::WM_SETTEXT)
            return "settext " + std::string(reinterpret_cast<const char*>(l));
        if (m == desktop::WM_CHAR) return "char " + std::to_string(w) + " " + std::to_string(l);
        return "message " + std::to_string(m);
    }
};

TEST(GoPrivateRoom, TypesTheAddressThenABlankAndEnter) {
    struct Case {
        std::string room;
        std::string typed;
    } const cases[] = {
        {"hideout", "settext aol://2719:2-2-hideout"},
        {" Hide Out ", "settext aol://2719:2-2- Hide Out "},  // neither trimmed nor tested
        {"", "settext aol://2719:2-2-"},
    };
    for (const Case& c : cases) {
        KeywordBoxSpy spy;
        spy.aol.GoPrivateRoom(c.room);
        EXPECT_EQ(spy.messages, (std::vector<std::string>{c.typed, "char 32 0", "char 13 0"}));
    }
}

TEST(GoPrivateRoom, MovesTheClientIntoThatRoom) {
    Harness h;
    h.aol().GoPrivateRoom("hideout");
    h.Settle();
    EXPECT_EQ(h.room().CurrentRoom(), "hideout");
    EXPECT_EQ(h.aol().WindowTitle(h.aol().FindChatRoom()), "hideout");
    h.aol().ChatSend("over here");
    h.Settle();
    EXPECT_EQ(h.Transcript(), (test_support::Lines{"InfoBot: over here"}));
}

TEST(GoKeyword, WithoutTheWholeWindowChainTypesNowhere) {
    // Another program's top-level edit field must never get the keyword.
    struct Case {
        const char* name;
        void (*break_chain)(Harness&);
    } const cases[] = {
        {"client closed", [](Harness& h) { h.client().Close(); }},
        {"no toolbar",
         [](Harness& h) {
             auto& desk = h.desktop();
             desk.DestroyWindow(desk.FindWindowEx(h.client().main_window(), 0, "aol toolbar"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto& desk = h.desktop();
        const auto other = desk.CreateProcess();
        // These decoys are top-level siblings, not nested. On Windows a null parent makes
        // FindWindowEx search the top level, so a lookup that carried on with 0 after a missing
        // link would find them.
        for (const char* cls : {"_AOL_Toolbar", "_AOL_Combobox", "Edit"}) {
            desk.CreateWindow(cls, "untouched", 0, other);
        }
        c.break_chain(h);
        h.aol().GoKeyword("aol://2719:2-2-hideout");
        for (const Hwnd w : desk.Children(0)) {
            // With just the toolbar gone, the client's frame is still a top-level window with a
            // title of its own.
            if (desk.ClassName(w) == "AOL Frame25") continue;
            EXPECT_EQ(desk.Title(w), "untouched");
        }
        EXPECT_EQ(h.room().CurrentRoom(), "Lobby");
    }
}

// The name is the text between "Welcome, " and "!", returned unchanged. A title that does not fit
// gives the same empty result as a missing window, so callers cannot tell the two apart.
TEST(OwnScreenName, ReadsTheWelcomeWindowTitle) {
    struct Case {
        const char* name;
        void (*setup)(Harness&);
        std::string expected;
    } const cases[] = {
        {"blanks and capitals kept", [](Harness&) {}, "Bob Smith"},
        {"behind an instant-message window",
         [](Harness& h) {
             const Hwnd im =
                 h.desktop().CreateWindow("AOL Child", "IM with Ann", h.client().mdi_client(), 0);
             h.desktop().BringToTop(im);
         },
         "Bob Smith"},
        {"a lower-case welcome is not the welcome window",
         [](Harness& h) {
             h.desktop().SetTitle(h.client().welcome_window(), "welcome, Bob Smith!");
         },
         ""},
        {"no welcome window",
         [](Harness& h) { h.desktop().DestroyWindow(h.client().welcome_window()); }, ""},
        {"a welcome title without \"!\"",
         [](Harness& h) { h.desktop().SetTitle(h.client().welcome_window(), "Welcome, Bob"); }, ""},
        {"no client", [](Harness& h) { h.client().Close(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(HarnessOptions{.screen_name = "Bob Smith"});
        c.setup(h);
        EXPECT_EQ(h.aol().OwnScreenName(), c.expected);
    }
}

}  // namespace
}  // namespace infobot
