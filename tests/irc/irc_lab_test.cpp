// The bot on a network with services (InspIRCd and atheme on loopback, started per test):
// who is who by account, TLS verified against the network's CA, SASL, and a flood.

#include "irc/irc_lab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

#include "irc/irc_bot.h"
#include "irc/irc_support.h"

namespace infobot::irctest {
namespace {

bool Logged(const Lines& log, const std::string& part) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class IrcLabTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IrcLab::Available()) GTEST_SKIP() << "inspircd and atheme-services are not installed";
        lab_ = std::make_unique<IrcLab>();
        ASSERT_TRUE(lab_->ok()) << "the test network did not start";
    }
    client::IrcRoomOptions Options(bool tls = false) const {
        client::IrcRoomOptions options =
            IrcBot::Options(tls ? lab_->tls_port() : lab_->plain_port());
        options.address.tls = tls;
        options.flood_interval = 0.2;
        if (tls) options.tls.ca_file = lab_->ca_file();
        return options;
    }
    // Starts the bot first, so that it holds channel op.
    void StartBot(const client::IrcRoomOptions& options) {
        bot_ = std::make_unique<IrcBot>(options);
        ASSERT_TRUE(bot_->Start()) << "the bot never joined";
        ASSERT_TRUE(WaitUntil(
            [&] { return Shown(bot_->room().own_name() + ": [info bot] - Loaded"); }, step, 10));
    }
    bool Shown(const std::string& line) const {
        const Lines& t = bot_->transcript;
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    // A person logged in to account (or not, when account is empty) who joins the channel.
    std::unique_ptr<Person> Arrive(const std::string& nick, const std::string& account = {}) {
        auto person = std::make_unique<Person>(nick);
        if (account.empty()) {
            EXPECT_TRUE(person->SignOn(lab_->plain_port(), step)) << nick;
        } else {
            EXPECT_TRUE(
                person->SignOnAs(lab_->plain_port(), account, IrcLab::PasswordOf(account), step))
                << nick;
        }
        EXPECT_TRUE(person->Join(kChannel, step)) << nick;
        return person;
    }
    // count guests, named prefix and a number, who sign on and join together.
    std::vector<std::unique_ptr<Person>> ArriveTogether(const std::string& prefix, int count) {
        std::vector<std::unique_ptr<Person>> people;
        for (int i = 0; i < count; ++i) {
            people.push_back(std::make_unique<Person>(prefix + std::to_string(i)));
            EXPECT_TRUE(people.back()->StartSignOn(lab_->plain_port()));
        }
        for (auto& person : people) EXPECT_TRUE(person->Welcomed(step)) << person->nick();
        for (auto& person : people) person->Send("JOIN " + std::string(kChannel));
        return people;
    }
    // What person hears from the bot: count lines (waiting up to seconds for them), then
    // whatever else the bot says to the lines person has said, up to a fence.
    Lines BotSays(Person& person, std::size_t count, double seconds = 10) {
        Lines said;
        WaitUntil(
            [&] {
                for (std::string& text : person.TextsFrom(bot_->room().nick())) {
                    if (!IrcBot::IsFence(text)) said.push_back(std::move(text));
                }
                return said.size() >= count;
            },
            step, seconds);
        // Anything beyond is a fault too: the fence brings it in.
        for (std::string& text : bot_->Fence(person, step)) said.push_back(std::move(text));
        return said;
    }
    const MemberRow* RowOf(const std::string& handle) {
        for (const MemberRow& row : bot_->bot().state().lst) {
            if (row[kHandle] == handle) return &row;
        }
        return nullptr;
    }

    std::unique_ptr<IrcLab> lab_;
    std::unique_ptr<IrcBot> bot_;
    std::function<void()> step = [this] {
        if (bot_) bot_->Step();
    };
};

TEST_F(IrcLabTest, LogsInWithSaslOverVerifiedTlsAndStaysOutWhenRefused) {
    client::IrcRoomOptions wrong = Options(true);
    wrong.sasl_user = "infobot";
    wrong.sasl_password = "not-the-password";
    IrcBot refused(wrong, "Refused");
    client::IrcRoomOptions right = Options(true);
    right.sasl_user = "infobot";
    right.sasl_password = IrcLab::PasswordOf("infobot");
    step = [&] {
        refused.Step();
        if (bot_) bot_->Step();
    };
    StartBot(right);
    EXPECT_EQ(bot_->room().own_name(), "infobot");
    EXPECT_EQ(bot_->desktop().Title(bot_->client().welcome_window()), "Welcome, infobot!");
    EXPECT_TRUE(Logged(bot_->log, "logged in as infobot"));
    // The wrong password: refused with the server's reason, and never in the channel.
    ASSERT_TRUE(
        WaitUntil([&] { return Logged(refused.log, "SASL login refused (904)"); }, step, 10));
    EXPECT_FALSE(refused.room().InChannel());
    for (const std::string& line : refused.log)
        EXPECT_EQ(line.find("not-the-password"), std::string::npos);
    auto bob = Arrive("Bob", "bob");
    BotSays(*bob, 0);
    bob->Say(kChannel, ".help");
    EXPECT_EQ(BotSays(*bob, 1), Lines{"[bob click here for list of commands "
                                      "http://www.example.com/downloads/commands.txt ]"});
}

TEST_F(IrcLabTest, LogsInWithAClientCertificate) {
    client::IrcRoomOptions options = Options(true);
    options.tls.client_cert = lab_->client_cert();
    options.tls.client_key = lab_->client_key();
    StartBot(options);
    EXPECT_EQ(bot_->room().own_name(), "infobot");
}

TEST_F(IrcLabTest, RefusesACertificateForAnotherNameOrFromAnUnknownIssuer) {
    client::IrcRoomOptions other_name = Options(true);
    other_name.address.port = lab_->wrong_name_port();
    IrcBot first(other_name, "First");
    client::IrcRoomOptions system_store = Options(true);
    system_store.tls.ca_file.clear();  // the system's store does not know the test CA
    IrcBot second(system_store, "Second");
    const auto both = [&] {
        first.Step();
        second.Step();
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Logged(first.log, "certificate is refused: IP address mismatch") &&
                   Logged(second.log, "certificate is refused: unable to get local issuer");
        },
        both, 10));
    EXPECT_FALSE(first.room().InChannel());
    EXPECT_FALSE(second.room().InChannel());
}

TEST_F(IrcLabTest, AnImpostorGetsNothingOfAMember) {
    StartBot(Options());
    auto alice = Arrive("alice", "alice");
    auto bob = Arrive("Bob", "bob");
    BotSays(*bob, 0);
    alice->Say(kChannel, ".handle Alice");
    bob->Say(kChannel, ".handle Bob");
    EXPECT_EQ(BotSays(*bob, 2).size(), 2u);
    ASSERT_NE(RowOf("Alice"), nullptr);
    EXPECT_EQ((*RowOf("Alice"))[kSNs], "alice,");
    // Alice is an operator; she leaves, and Bob leaves her a message.
    if (const auto row = RowByHandle(bot_->bot().state().lst, "Alice")) {
        bot_->bot().state().lst.SetCell(*row, kOP, "by test");
    }
    alice->Send("QUIT :later");
    ASSERT_TRUE(WaitUntil([&] { return Shown("OnlineHost: alice has left the room."); }, step, 10));
    bob->Say(kChannel, ".msg Alice,the key is under the mat");
    EXPECT_EQ(BotSays(*bob, 1).size(), 1u);

    // Someone not logged in takes her nick, then a suffix of it.
    auto mallory = Arrive("alice");
    ASSERT_TRUE(
        WaitUntil([&] { return Shown("OnlineHost: ~alice has entered the room."); }, step, 10));
    for (const char* line : {".read msg", ".op Mallory", ".ban Bob", ".addsn backdoor"}) {
        mallory->Say(kChannel, line);
    }
    mallory->Send("NICK lice");
    mallory->Say(kChannel, ".read msg");
    Lines heard = BotSays(*mallory, 0);
    for (const std::string& line : heard) EXPECT_EQ(line.find("under the mat"), std::string::npos);
    // An account whose name is a suffix of hers gets nothing either.
    auto lice = Arrive("lice_", "lice");
    lice->Say(kChannel, ".read msg");
    for (const std::string& line : BotSays(*lice, 0)) {
        EXPECT_EQ(line.find("under the mat"), std::string::npos);
    }
    const auto* row = RowOf("Alice");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[kSNs], "alice,");
    EXPECT_EQ(bot_->bot().state().List1.size(), 0u);
    EXPECT_NE((*row)[kMSG2].find("under the mat"), std::string::npos) << (*row)[kMSG2];

    // Alice herself, under another nick, is still Alice and gets her message.
    auto back = Arrive("Alice2", "alice");
    Lines greeting = BotSays(*back, 3);
    EXPECT_TRUE(std::any_of(greeting.begin(), greeting.end(), [](const std::string& l) {
        return l.find("the key is under the mat") != std::string::npos;
    })) << greeting.size();

    // A banned member stays banned across nick changes.
    bot_->bot().state().List1.Add("bob");
    bob->TextsFrom(bot_->room().nick());  // what Bob has heard so far
    bob->Send("NICK Robert");
    bob->Say(kChannel, ".help");
    EXPECT_EQ(BotSays(*bob, 0), Lines{});
}

TEST_F(IrcLabTest, DoesNotObeyAPieceOfItsOwnSplitReply) {
    StartBot(Options());
    auto eve = Arrive("Eve");
    BotSays(*eve, 0);
    eve->Say(kChannel, ".handle Eve");
    ASSERT_EQ(BotSays(*eve, 1).size(), 1u);
    // A message whose playback fills the first PRIVMSG exactly, so ".exit" goes alone in the
    // second: the room the bot has per message follows from its prefix as others see it.
    std::string prefix;
    for (const client::IrcMessage& m : eve->seen) {
        if (m.command == "PRIVMSG" && m.nick == bot_->room().nick()) prefix = m.prefix;
    }
    ASSERT_FALSE(prefix.empty());
    const std::size_t room = 510 - (1 + prefix.size() + 1 + 8 + std::strlen(kChannel) + 2);
    const std::size_t filler = room - std::string("[Eve] ").size();
    std::string body;
    for (std::size_t i = 0; i < filler / 3; ++i) body += "\xe2\x82\xac";  // a 3-byte character
    body += std::string(filler % 3, 'a') + ".exit";
    eve->Say(kChannel, ".msg Eve," + body);
    ASSERT_EQ(BotSays(*eve, 1).size(), 1u);
    eve->Say(kChannel, ".read msg");
    const Lines heard = BotSays(*eve, 4);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), ".exit");  // the second piece, as the channel saw it
    // The room showed the line once, whole, and the bot did not take a piece for a command.
    const std::string own = bot_->room().own_name();
    EXPECT_TRUE(Shown(own + ": [Eve] " + body));
    EXPECT_FALSE(Shown(own + ": .exit"));
    EXPECT_FALSE(bot_->exited);
    eve->Say(kChannel, ".help");
    EXPECT_EQ(BotSays(*eve, 1).size(), 1u);
}

TEST_F(IrcLabTest, DoesNotObeyItsOwnReplyToWhois) {
    StartBot(Options());
    auto eve = Arrive("Eve");
    BotSays(*eve, 0);
    eve->Say(kChannel, ".handle Eve");
    ASSERT_EQ(BotSays(*eve, 1).size(), 1u);
    eve->Say(kChannel, ".whois .handle x");
    EXPECT_EQ(BotSays(*eve, 1), Lines{".handle x, is not a member."});
    eve->Say(kChannel, ".help");
    BotSays(*eve, 1);
    // The bot's own account registered nothing from its own words: Eve's row is the only one.
    EXPECT_EQ(bot_->bot().state().lst.size(), 1u);
}

TEST_F(IrcLabTest, IgnoresAFlooderAndStaysInTheChannel) {
    client::IrcRoomOptions options = Options();
    options.flood_lines = 5;
    options.flood_seconds = 10;
    StartBot(options);
    auto flooder = Arrive("Flood");
    auto carol = Arrive("Carol");
    BotSays(*carol, 0);
    for (int i = 0; i < 200; ++i) flooder->Say(kChannel, ".help");
    carol->Say(kChannel, ".help");
    const Lines to_carol = BotSays(*carol, 1, 15);
    EXPECT_TRUE(std::find(to_carol.begin(), to_carol.end(),
                          "[~Carol click here for list of commands "
                          "http://www.example.com/downloads/commands.txt ]") != to_carol.end());
    EXPECT_LE(
        std::count_if(to_carol.begin(), to_carol.end(),
                      [](const std::string& l) { return l.find("~Flood") != std::string::npos; }),
        4);
    EXPECT_TRUE(Logged(bot_->log, "ignoring Flood"));
    EXPECT_TRUE(bot_->room().InChannel());
}

// Clones that join together, repeat ".help", change nicks and part do not keep a member
// waiting: with the network's pacing of a line a second the member is answered within 10 s,
// the bot stays in the channel, and the flood is logged once, with its size, when it is over.
TEST_F(IrcLabTest, AnswersAMemberWithinTenSecondsDuringAFloodOfClones) {
    client::IrcRoomOptions options = Options();
    options.flood_interval = 1.0;
    options.flood_lines = 8;
    options.flood_seconds = 20;
    StartBot(options);
    auto alice = Arrive("alice", "alice");
    BotSays(*alice, 0);
    alice->Say(kChannel, ".handle Alice");
    ASSERT_EQ(BotSays(*alice, 1).size(), 1u);
    ASSERT_NE(RowOf("Alice"), nullptr);

    constexpr int kClones = 120;
    const double start = SteadySeconds();
    std::vector<std::unique_ptr<Person>> clones = ArriveTogether("clone", kClones);
    for (int round = 0; round < 6; ++round) {
        for (auto& clone : clones) clone->Say(kChannel, ".help");
    }
    for (int i = 0; i < kClones; ++i) {
        Person& clone = *clones[static_cast<std::size_t>(i)];
        clone.Send("NICK other" + std::to_string(i));
        if (i % 2 == 0) clone.Send("PART " + std::string(kChannel));
    }
    alice->TextsFrom(bot_->room().nick());  // what Alice has heard so far
    const double asked = SteadySeconds();
    const double paused_before = bot_->clock().SecondsSinceMidnight();
    alice->Say(kChannel, ".help");
    bool answered = false;
    WaitUntil(
        [&] {
            for (const std::string& text : alice->TextsFrom(bot_->room().nick())) {
                if (text.find("[alice click here") != std::string::npos) answered = true;
            }
            return answered;
        },
        step, 10);
    const double waited = SteadySeconds() - asked;
    std::cout << kClones << " clones joined and flooded in " << asked - start
              << " s; the member was answered after " << waited << " s\n";
    EXPECT_TRUE(answered) << "no answer within 10 s";
    // The pause after each reply (a second here) is not taken for the clones: 700 of them
    // would keep the bot from reading Alice's line for more than ten minutes.
    EXPECT_LT(bot_->clock().SecondsSinceMidnight() - paused_before, 60);
    EXPECT_TRUE(bot_->room().InChannel());
    const auto logged = [&](const std::string& part) {
        return std::count_if(bot_->log.begin(), bot_->log.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    };
    // Once the replies the room kept for guests have gone, the flood is told once.
    EXPECT_TRUE(WaitUntil([&] { return logged("room flood over") > 0; }, step, 60));
    EXPECT_EQ(logged("room flood over"), 1);
    for (const std::string& line : bot_->log) {
        if (line.find("room flood") != std::string::npos) std::cout << line << "\n";
    }
}

}  // namespace
}  // namespace infobot::irctest
