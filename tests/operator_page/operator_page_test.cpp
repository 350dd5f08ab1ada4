/*
 * Tests the operator page by calling OperatorPage::Handle with hand-built requests and checking
 * status, headers, body and the bot's state afterwards. PageTest owns the bot harness, the page
 * and the clock and log the page is given. LogIn keeps the session cookie and CSRF token in the
 * fixture, and Get and Post attach them to later requests, so a test logs in before it reads or
 * changes anything protected. Tests of refused changes compare Fingerprint before and after, or
 * the cell concerned. The two suites at the end need no bot: they check the settings reader and
 * the comparison of secrets.
 */
#include "operator_page/operator_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bot/journal.h"
#include "chat/command_list.h"
#include "form1/form1_model.h"
#include "support/harness.h"

namespace infobot::operator_page {
namespace {

using test_support::Harness;

constexpr const char* kPassword = "correct horse";
constexpr const char* kHost = "127.0.0.1:8080";

// A bot in a local room with its operator page, asked without a browser or a server: each
// request runs on a thread of its own, as the server's would, while this thread is the bot's.
class PageTest : public ::testing::Test {
protected:
    PageTest() {
        PageOptions options;
        options.password = kPassword;
        // The page sees time only through now_, so a test can let a minute pass by adding to it
        // instead of sleeping.
        options.now = [this] { return now_; };
        options.log = [this](std::string_view line) { log_.emplace_back(line); };
        options.reload = [this] {
            ++reloads_;
            return std::vector<std::string>{"settings read again: nothing to change"};
        };
        page_ = std::make_unique<OperatorPage>(h_.host(), std::move(options));
        page_->SetReady();
    }

    HttpResponse Call(HttpRequest request) {
        request.remote_address =
            request.remote_address.empty() ? "10.0.0.1" : request.remote_address;
        // emplace leaves a host header alone if the test has set one.
        request.headers.emplace("host", kHost);
        auto answer = std::async(std::launch::async, [&] { return page_->Handle(request); });
        // Blocking on get() at once would stop the bot's thread, and a request that needs the bot
        // to do something would never finish. Settling between short waits lets such work run
        // while the answer is pending.
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            h_.host().Settle(10);
        }
        return answer.get();
    }

    HttpResponse Get(const std::string& path, std::map<std::string, std::string> query = {}) {
        HttpRequest request{"GET", path, std::move(query), {}, "", ""};
        // Before a login cookie_ is empty and no header is sent, so the same helper also asks as a
        // stranger.
        if (!cookie_.empty()) request.headers["cookie"] = cookie_;
        return Call(std::move(request));
    }

    // A change request with this session's cookie and CSRF token.
    HttpResponse Post(const std::string& path, const nlohmann::json& body) {
        return PostRaw(path, body.dump());
    }
    // Takes the body as it stands, which allows an empty one. The token is left out when csrf_ is
    // empty; the test of refused changes clears it for that reason.
    HttpResponse PostRaw(const std::string& path, std::string body) {
        HttpRequest request{"POST", path, {}, {}, std::move(body), ""};
        if (!cookie_.empty()) request.headers["cookie"] = cookie_;
        if (!csrf_.empty()) request.headers["x-csrf-token"] = csrf_;
        return Call(std::move(request));
    }

    HttpResponse LogIn(const std::string& password, const std::string& from = "10.0.0.1") {
        HttpRequest request{
            "POST", "/api/login", {}, {}, nlohmann::json{{"password", password}}.dump(), from};
        HttpResponse response = Call(std::move(request));
        // Only a successful login replaces the cookie and token; after a refusal the fixture still
        // holds whatever session it had.
        if (response.status == 200) {
            csrf_ = nlohmann::json::parse(response.body)["csrf"];
            for (const auto& [name, value] : response.headers) {
                // Keeps what a browser would send back, the pair before the first semicolon: "a=b;
                // HttpOnly" becomes "a=b". Without a semicolon find gives npos and the whole value
                // stays.
                if (name == "Set-Cookie") cookie_ = value.substr(0, value.find(';'));
            }
        }
        return response;
    }

    static std::string HeaderOf(const HttpResponse& response, const std::string& name) {
        // Names are compared with exact case and the first match wins. A missing header and an
        // empty one both come back as an empty string.
        for (const auto& [key, value] : response.headers) {
            if (key == name) return value;
        }
        return {};
    }

    // What the table, the lists and the switches hold, to see that nothing changed.
    std::string Fingerprint() {
        // Switch 7 is appended because it is the one valid number that the bad switch requests
        // use.
        return DataFilesArchive(h_.state()) + (h_.state().Check(7) ? "7" : "-");
    }

    // Members are destroyed in reverse order, so page_ goes before the log and harness it refers
    // to. Keep it declared after them.
    Harness h_;
    double now_ = 1000;
    std::vector<std::string> log_;
    std::unique_ptr<OperatorPage> page_;
    std::string cookie_;
    std::string csrf_;
    int reloads_ = 0;
};

TEST_F(PageTest, LogsInWithThePasswordOnlyAndSetsAStrictHttpOnlyCookie) {
    // The two refusals differ: 401 for no session, 403 for a wrong password.
    EXPECT_EQ(Get("/api/state").status, 401);
    EXPECT_EQ(LogIn("wrong").status, 403);
    EXPECT_TRUE(cookie_.empty());
    const HttpResponse ok = LogIn(kPassword);
    ASSERT_EQ(ok.status, 200);
    const std::string cookie = HeaderOf(ok, "Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos);  // plain HTTP here
    EXPECT_EQ(Get("/api/state").status, 200);
    // The password never reaches the log.
    for (const std::string& line : log_) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    // The closing quote is part of the search, so a log line may use the plain word wrong, but not
    // end a quoted text with the password that was tried.
    for (const std::string& line : log_) EXPECT_EQ(line.find("wrong\""), std::string::npos) << line;
}

TEST_F(PageTest, TheListOfCommandsIsPublicAndEverythingElseNeedsTheLogin) {
    const HttpResponse list = Get("/commands.txt");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body, CommandsText());
    EXPECT_EQ(list.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(Get("/api/state").status, 401);
    EXPECT_EQ(Get("/api/snapshot").status, 401);
}

TEST_F(PageTest, RefusesAnAddressAfterFiveWrongPasswordsUntilTheMinuteIsOver) {
    // Each of the allowed failures still gets the ordinary 403; the limit shows only on the
    // attempt after them.
    for (int i = 0; i < LoginLimiter::kFailures; ++i) EXPECT_EQ(LogIn("guess").status, 403);
    // Now even the right password waits, and another address is not held up.
    const HttpResponse held = LogIn(kPassword);
    EXPECT_EQ(held.status, 429);
    EXPECT_FALSE(HeaderOf(held, "Retry-After").empty());
    EXPECT_EQ(LogIn(kPassword, "10.0.0.2").status, 200);
    // Moves the clock by exactly one window, the earliest moment at which the test expects the
    // address to be let in again.
    now_ += LoginLimiter::kWindowSeconds;
    EXPECT_EQ(LogIn(kPassword).status, 200);
}

TEST_F(PageTest, AChangeWithoutTheTokenOrFromAnotherOriginIsRefusedAndChangesNothing) {
    ASSERT_EQ(LogIn(kPassword).status, 200);
    h_.state().List2.Add("a quote");
    // Taken after the quote is added, so the comparison below covers the very entry that the
    // refused requests try to remove.
    const std::string before = Fingerprint();
    const nlohmann::json removal = {{"list", "quotes"}, {"position", 0}, {"text", "a quote"}};

    const std::string token = csrf_;
    csrf_.clear();
    EXPECT_EQ(Post("/api/remove", removal).status, 403);
    // Swaps the first character for one that is certain to differ: a token starting with 0 now
    // starts with 1, any other with 0. The length stays the same, so only the content can give it
    // away.
    csrf_ = (token[0] == '0' ? "1" : "0") + token.substr(1);
    EXPECT_EQ(Post("/api/remove", removal).status, 403);
    csrf_ = token;

    // Built by hand because Post cannot add an origin. Cookie and token are both right here, which
    // leaves the origin as the only reason to refuse.
    HttpRequest other{"POST", "/api/remove", {}, {}, removal.dump(), ""};
    other.headers = {
        {"cookie", cookie_}, {"x-csrf-token", csrf_}, {"origin", "https://evil.example"}};
    EXPECT_EQ(Call(other).status, 403);
    EXPECT_EQ(Fingerprint(), before);
    // The same body now succeeds, which proves that the refusals came from the token and the
    // origin and not from the removal itself.
    EXPECT_EQ(Post("/api/remove", removal).status, 200);
    EXPECT_EQ(h_.state().List2.size(), 0U);
}

TEST_F(PageTest, BadRequestsGetAClear4xxAndChangeNothing) {
    ASSERT_EQ(LogIn(kPassword).status, 200);
    h_.AddMember("Bob", "bob,");
    h_.state().List1.Add("spammer");
    const std::string before = Fingerprint();
    // Bob's row as the page would show it, all 14 cells. The case with 13 cells is one short of
    // this.
    const std::vector<std::string> shown = {"Bob", "bob,", "", "", "", "", "",
                                            "",    "",     "", "", "", "", ""};
    std::vector<std::string> changed = shown;
    // One cell has to differ from shown; otherwise an edit accepted by mistake would write nothing
    // and the fingerprint could not reveal it.
    changed[kURL] = "x";
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        int status;
    };
    // 400 is for requests that are malformed or out of range, 409 for well-formed ones that do not
    // fit the present data, 405 for a known path with the wrong method and 404 for an unknown
    // path. Switch numbers 0 and 22 probe both ends of the range.
    const Case cases[] = {
        {"malformed JSON", "POST", "/api/edit", "{\"row\": ", 400},
        {"not an object", "POST", "/api/switch", "[1]", 400},
        {"switch 0", "POST", "/api/switch", R"({"number":0,"ticked":false})", 400},
        {"switch 22", "POST", "/api/switch", R"({"number":22,"ticked":false})", 400},
        {"tick as text", "POST", "/api/switch", R"({"number":7,"ticked":"no"})", 400},
        {"13 cells", "POST", "/api/edit",
         nlohmann::json{{"row", 0}, {"shown", shown}, {"cells", std::vector<std::string>(13)}}
             .dump(),
         400},
        {"negative row", "POST", "/api/edit",
         nlohmann::json{{"row", -1}, {"shown", shown}, {"cells", changed}}.dump(), 400},
        {"unknown row", "POST", "/api/edit",
         nlohmann::json{{"row", 7},
                        {"shown",
                         [&] {
                             auto s = shown;
                             // The name has to change as well as the number: a row is found again
                             // by its shown cells, so Bob's own cells could match in spite of row
                             // 7.
                             s[0] = "Nobody";
                             return s;
                         }()},
                        {"cells", changed}}
             .dump(),
         409},
        {"unknown list", "POST", "/api/remove",
         R"({"list":"people","position":0,"text":"spammer"})", 400},
        {"entry not there", "POST", "/api/remove",
         R"({"list":"banned","position":0,"text":"angel"})", 409},
        {"GET a change", "GET", "/api/save", "", 405},
        {"POST a read", "POST", "/api/state", "{}", 405},
        {"DELETE the page", "DELETE", "/", "", 405},
        {"unknown path", "GET", "/api/nothing", "", 404},
        {"log in by GET", "GET", "/api/login", "", 405},
    };
    for (const Case& c : cases) {
        // Every case carries a valid session and token, so the status comes from the fault named
        // in the case and not from a missing login.
        HttpRequest request{c.method, c.path, {}, {{"cookie", cookie_}, {"x-csrf-token", csrf_}},
                            c.body,   ""};
        const HttpResponse response = Call(request);
        EXPECT_EQ(response.status, c.status) << c.name << ": " << response.body;
        // With exceptions turned off, a body that is not JSON parses to a discarded value that
        // contains nothing, so the check fails with the case's name instead of throwing.
        EXPECT_TRUE(nlohmann::json::parse(response.body, nullptr, false).contains("error"))
            << c.name;
        EXPECT_EQ(Fingerprint(), before) << c.name;
    }
    EXPECT_EQ(Get("/api/state", {{"offset", "x"}}).status, 400);
    EXPECT_EQ(Get("/api/state", {{"limit", "100000"}}).status, 400);
}

TEST_F(PageTest, AnEditWritesOnlyTheChangedCellsOfTheRowFoundAgain) {
    ASSERT_EQ(LogIn(kPassword).status, 200);
    h_.AddMember("Ann", "ann,");
    h_.AddMember("Bob", "bob,");
    const nlohmann::json state = nlohmann::json::parse(Get("/api/state").body);
    // Ann was added first, so Bob is at index 1 when the page is read.
    const nlohmann::json bob = state["table"]["rows"][1];
    std::vector<std::string> cells = bob["cells"];
    cells[kOP] = "by page";
    // Meanwhile chat removes Ann (Bob moves up) and sets Bob's website.
    h_.state().lst.Erase(0);
    // The request below still carries the old, empty website. Writing back all its cells would
    // wipe out bob.example; only OP differs between shown and cells, so only OP may be written.
    h_.Edit(0)[kURL] = "bob.example";
    const HttpResponse edit =
        Post("/api/edit", {{"row", bob["row"]}, {"shown", bob["cells"]}, {"cells", cells}});
    ASSERT_EQ(edit.status, 200) << edit.body;
    // Bob is at index 0 now although he was shown at 1, so the row was located by its contents.
    EXPECT_EQ(h_.state().lst[0][kOP], "by page");
    EXPECT_EQ(h_.state().lst[0][kURL], "bob.example");
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.back().find("edited the row of Bob (OP)"), std::string::npos) << log_.back();
    // The change is in the journal: a crash now keeps it.
    EXPECT_NE(test_support::ReadBytes(h_.data_dir() / kJournalFile).find("by page"),
              std::string::npos);
}

TEST_F(PageTest, AnEditOfARowThatChatChangedOrRemovedIsRefused) {
    ASSERT_EQ(LogIn(kPassword).status, 200);
    h_.AddMember("Bob", "bob,");
    const nlohmann::json bob = nlohmann::json::parse(Get("/api/state").body)["table"]["rows"][0];
    std::vector<std::string> cells = bob["cells"];
    cells[kURL] = "x";
    // Bob adds a screen name in the room: the row shown is no longer the row.
    h_.Edit(0)[kSNs] = "bob,bobby,";
    const HttpResponse edit =
        Post("/api/edit", {{"row", 0}, {"shown", bob["cells"]}, {"cells", cells}});
    EXPECT_EQ(edit.status, 409);
    EXPECT_NE(edit.body.find("nothing was written"), std::string::npos);
    // Chat never touched this cell, yet it must stay empty: the edit is refused as a whole.
    EXPECT_EQ(h_.state().lst[0][kURL], "");
}

TEST_F(PageTest, CellsFromChatGoOutAsJsonTextAndThePageForbidsInlineScript) {
    ASSERT_EQ(LogIn(kPassword).status, 200);
    const std::string handle = "<script>alert(1)</script>";
    h_.AddMember(handle, "x,");
    h_.Edit(0)[kURL] = "javascript:alert(1)";
    h_.state().List2.Add("\"><img src=x onerror=alert(1)>");
    // The byte 0xFF never occurs in valid UTF-8, and nlohmann's dump throws on such text by
    // default. The state must still be delivered, with the readable rest of the cell in it.
    h_.Edit(0)[kMSG1] = std::string("bad \xff bytes");
    const HttpResponse state = Get("/api/state");
    ASSERT_EQ(state.status, 200);
    EXPECT_EQ(state.content_type, "application/json");
    const nlohmann::json parsed = nlohmann::json::parse(state.body);
    // Parsing gives back the exact handle, so the markup travels as data and is neither altered
    // nor dropped.
    EXPECT_EQ(parsed["table"]["rows"][0]["cells"][0], handle);
    EXPECT_EQ(parsed["quotes"][0], "\"><img src=x onerror=alert(1)>");
    EXPECT_NE(parsed["table"]["rows"][0]["cells"][kMSG1].get<std::string>().find("bytes"),
              std::string::npos);
    for (const char* path : {"/", "/app.js", "/api/state"}) {
        const HttpResponse response = Get(path);
        const std::string csp = HeaderOf(response, "Content-Security-Policy");
        EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << path;
        EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << path;
        EXPECT_EQ(HeaderOf(response, "X-Content-Type-Options"), "nosniff") << path;
    }
    // The page itself has no inline script and puts no text in as markup.
    const std::string html = Get("/").body;
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    // Looks for event attributes such as onclick by the space before them. It also matches
    // ordinary words that begin with "on", so the page's visible text has to avoid those too.
    EXPECT_EQ(html.find(" on"), std::string::npos);
    const std::string js = Get("/app.js").body;
    // Each of these would turn a string into markup or code, so the script may not even mention
    // them.
    for (const char* sink :
         {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval("}) {
        EXPECT_EQ(js.find(sink), std::string::npos) << sink;
    }
}

TEST_F(PageTest, TicksRemovesSavesAndHandsOutTheThreeFilesAsOneArchive) {
    ASSERT_EQ(LogIn(kPassword).status, 200);
    h_.AddMember("Bob", "bob,");
    h_.state().List1.Add("spammer");
    h_.state().List2.Add("a quote");
    ASSERT_EQ(Post("/api/switch", {{"number", 7}, {"ticked", false}}).status, 200);
    EXPECT_FALSE(h_.state().Check(7));
    ASSERT_EQ(
        Post("/api/remove", {{"list", "banned"}, {"position", 0}, {"text", "spammer"}}).status,
        200);
    EXPECT_EQ(h_.state().List1.size(), 0U);
    ASSERT_EQ(PostRaw("/api/save", "").status, 200);
    EXPECT_NE(test_support::ReadBytes(h_.data_dir() / "Records.txt").find("Bob"),
              std::string::npos);
    const HttpResponse archive = Get("/api/snapshot");
    ASSERT_EQ(archive.status, 200);
    EXPECT_EQ(archive.content_type, "application/x-tar");
    // A tar file is made of 512-byte blocks, so any remainder would mean a cut or unpadded entry.
    EXPECT_EQ(archive.body.size() % 512, 0U);
    // A tar header begins with the entry's name, so the first 11 characters show which file comes
    // first.
    EXPECT_EQ(archive.body.substr(0, 11), "Records.txt");
    EXPECT_NE(archive.body.find("a quote"), std::string::npos);
    // The removed entry must be gone while its file, checked next, is still part of the archive.
    EXPECT_EQ(archive.body.find("spammer"), std::string::npos);
    EXPECT_NE(archive.body.find("banned.txt"), std::string::npos);
    const HttpResponse reload = PostRaw("/api/reload", "");
    ASSERT_EQ(reload.status, 200);
    EXPECT_EQ(reloads_, 1);
    EXPECT_EQ(nlohmann::json::parse(reload.body)["report"][0],
              "settings read again: nothing to change");
}

TEST_F(PageTest, PagesAndSearchesTheTable) {
    ASSERT_EQ(LogIn(kPassword).status, 200);
    for (int i = 0; i < 250; ++i)
        h_.AddMember("member" + std::to_string(i), "sn" + std::to_string(i) + ",");
    nlohmann::json page =
        nlohmann::json::parse(Get("/api/state", {{"offset", "200"}}).body)["table"];
    EXPECT_EQ(page["total"], 250);
    // 250 members less the 200 skipped leaves 50 rows.
    EXPECT_EQ(page["rows"].size(), 50U);
    // The row number is the index in the whole table, not the position on this page; edits send it
    // back.
    EXPECT_EQ(page["rows"][0]["row"], 200);
    // The capitals check that case is ignored, as the stored screen names are lower case.
    page = nlohmann::json::parse(Get("/api/state", {{"search", "SN12"}}).body)["table"];
    // sn12, sn120 ... sn129
    EXPECT_EQ(page["matched"], 11);
    EXPECT_EQ(page["rows"][0]["cells"][0], "member12");
}

TEST_F(PageTest, ListenersHearOfAChangeInTheRoom) {
    std::atomic<std::uint64_t> heard{0};
    // heard stays 0 until WaitForChange returns, which is what ends the loop below. It is atomic
    // because the listener writes it while this thread reads it.
    std::thread listener([&] { heard = page_->WaitForChange(1, 5); });
    // The page notices while someone listens.
    while (heard == 0) {
        h_.Say("Bob", ".handle Bob");
        h_.host().Settle(10);
    }
    listener.join();
    // A result above the 1 passed in means that a change was noticed, and not merely that the wait
    // ended.
    EXPECT_GT(heard.load(), 1U);
}

TEST(ReadPageSettings, NeedsAPortAPasswordFileAndBothTlsFiles) {
    struct Case {
        const char* listen;
        const char* password_file;
        const char* cert;
        bool ok;
    };
    // No settings at all is valid. Once an address is given it needs a port that is a whole
    // number, neither 0 nor above 65535, and a password file; a certificate also needs its key.
    const Case cases[] = {
        {"", "", "", true},
        {"127.0.0.1:8080", "pw", "", true},
        {"[::1]:8080", "pw", "", true},
        {"127.0.0.1", "pw", "", false},
        {"127.0.0.1:0", "pw", "", false},
        {"127.0.0.1:99999", "pw", "", false},
        {"127.0.0.1:80x", "pw", "", false},
        {"127.0.0.1:8080", "", "", false},
        {"127.0.0.1:8080", "pw", "cert.pem", false},  // no key
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.Set("operator_listen", c.listen);
        settings.Set("operator_password_file", c.password_file);
        settings.Set("operator_tls_cert", c.cert);
        std::optional<PageSettings> page;
        // ReadPageSettings returns a value when it refuses, so an empty result is the success that
        // ok stands for.
        EXPECT_EQ(!ReadPageSettings(settings, page).has_value(), c.ok) << c.listen;
    }
}

TEST(SameSecret, ComparesWholeTexts) {
    EXPECT_TRUE(SameSecret("abc", "abc"));
    EXPECT_FALSE(SameSecret("abc", "abd"));
    // A shared beginning must not be enough, which a comparison that stops at the shorter text
    // would get wrong.
    EXPECT_FALSE(SameSecret("abc", "abcd"));
    EXPECT_FALSE(SameSecret("", "a"));
    EXPECT_TRUE(SameSecret("", ""));
}

}  // namespace
}  // namespace infobot::operator_page
