#include "app/sample_pages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.h"
#include "web/get_page.h"

namespace infobot {
namespace {

TEST(SamplePages, ServeTheListOfCommandsThatHelpLinksTo) {
    Settings settings;
    const auto pages = SamplePages::Start(settings, [](std::string_view) {});
    ASSERT_NE(pages, nullptr);
    const std::string& address = settings.Get("commands_page");
    EXPECT_TRUE(address.starts_with("http://127.0.0.1:")) << address;
    CurlFetcher fetcher;
    const std::string expected = test_support::ReadBytes(std::filesystem::path(INFOBOT_SOURCE_DIR) /
                                                         "samples" / "commands.txt");
    EXPECT_EQ(fetcher.GetPage(address), expected);
    // The search links still lead to the real sites.
    EXPECT_EQ(settings.Get("google_host"), Settings().Get("google_host"));
}

}  // namespace
}  // namespace infobot
