// The window with the simulated client in a real IRC channel (ngircd on loopback).

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <sstream>

#include "app/gui/desktop_demo.h"
#include "gui/gui_support.h"
#include "irc/irc_support.h"

namespace infobot::gui {
namespace {

using irctest::NgIrcd;
using irctest::Person;

TEST(WindowInIrc, AnnouncesItselfOnceInTheChannelAndSaysGoodbyeOnClosing) {
    if (!NgIrcd::Available()) GTEST_SKIP() << "ngircd is not installed";
    EnsureApplication();
    NgIrcd server;
    // The window runs on this thread, so its events are handled only when a wait calls step; Bob's
    // waits would otherwise starve it.
    const auto step = [] { QCoreApplication::processEvents(); };
    Person bob("Bob");
    ASSERT_TRUE(bob.SignOn(server.port(), step));
    // Bob has to be in the channel before the demo starts, or he could miss the "Loaded" line.
    ASSERT_TRUE(bob.Join("#room", step));
    const auto says = [&](const std::string& text) {
        return bob.WaitFor(
            [&](const client::IrcMessage& m) {
                // A channel message carries its target and then its text; the text must match in
                // full.
                return m.command == "PRIVMSG" && m.nick == "InfoBot" && m.params.size() == 2 &&
                       m.params[1] == text;
            },
            step, 15);
    };

    Options options;
    options.irc = "irc://127.0.0.1:" + std::to_string(server.port()) + "/room";
    options.data_dir = server.dir() / "data";
    options.pace = 0;
    std::filesystem::create_directories(options.data_dir);
    std::ostringstream log;
    // Declared outside the block, like log, because demo refers to both until it is destroyed.
    bool finished = false;
    {
        DesktopDemo demo(options, log, [] { FAIL() << "ended the program"; });
        ASSERT_TRUE(demo.ok());
        demo.on_finished = [&finished] { finished = true; };
        demo.Start();
        EXPECT_TRUE(says("[info bot] - Loaded")) << log.str();
        EXPECT_TRUE(demo.started());
        demo.form().close();
        // qWaitFor keeps handling events, so the shutdown can go on after close() has returned; it
        // gives up after ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&finished] { return finished; }, 10000));
    }
    EXPECT_TRUE(says("[info bot] - UnLoaded")) << log.str();
}

}  // namespace
}  // namespace infobot::gui
