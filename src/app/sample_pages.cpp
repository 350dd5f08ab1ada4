#include "app/sample_pages.h"

#include "common/log.h"
#include "sample_site/page_server.h"
#include "sample_site/sample_site.h"

namespace infobot {
namespace {

class ServedSamplePages final : public SamplePages {
public:
    ServedSamplePages() : server_(AnswerFromSamplePages) {}
    const PageServer& server() const { return server_; }

private:
    PageServer server_;
};

}  // namespace

std::unique_ptr<SamplePages> SamplePages::Start(Settings& settings,
                                                const std::function<void(std::string_view)>& log) {
    auto pages = std::make_unique<ServedSamplePages>();
    if (!pages->server().ok()) {
        log(Tagged(LogLevel::kError, "sample pages: the page server could not start on 127.0.0.1"));
        return nullptr;
    }
    // Only the hosts the bot fetches from: the search links stay links to the real sites.
    const std::string host = pages->server().host();
    UsePageSources(settings, host);
    settings.Set("commands_page", "http://" + host + std::string(kCommandsPagePath));
    log("sample pages: served at http://" + host +
        "/ (try .weather 10001, .definition apple, .synonyms happy, .horoscope leo, .name emily)");
    return pages;
}

}  // namespace infobot
