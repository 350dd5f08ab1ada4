/*
 * Answers requests for the sample pages from files held in SamplePageFiles. AnswerFromSamplePages
 * picks a folder by the request's path, FileKey reduces the search term to a plain file name, and
 * PageOrNotFound fetches that page or the folder's substitute.
 */
#include "sample_site/sample_site.h"

#include <string>

#include "common/text.h"

namespace infobot {
namespace {

// A key as it appears in a sample file name: lower-cased letters and digits only, so
// nothing a request carries can name another file.
std::string FileKey(std::string_view text) {
    // "New York, NY" becomes "newyorkny"; a text with no ASCII letters or digits gives an empty
    // key.
    std::string key;
    for (const char ch : LCase(text)) {
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) key.push_back(ch);
    }
    return key;
}

std::string Param(const PageRequest& request, const std::string& key) {
    const auto it = request.params.find(key);
    return it == request.params.end() ? std::string() : it->second;
}

// The page of folder for key, else the folder's page for an unknown one.
PageResponse PageOrNotFound(std::string_view folder, const std::string& key) {
    const std::string prefix = std::string(folder) + "/";
    // An empty key, as from a missing parameter, goes straight to the substitute page.
    const SamplePageFile* page = key.empty() ? nullptr : FindSamplePage(prefix + key + ".html");
    if (page == nullptr) page = FindSamplePage(prefix + "notfound.html");
    if (page == nullptr) return {404, "", "text/html"};
    // The substitute page also goes out with status 200; 404 is only for a folder that has none.
    return {200, std::string(page->body), "text/html"};
}

}  // namespace

const SamplePageFile* FindSamplePage(std::string_view name) {
    for (const SamplePageFile& file : SamplePageFiles()) {
        if (file.name == name) return &file;
    }
    return nullptr;
}

PageResponse AnswerFromSamplePages(const PageRequest& request) {
    const std::string& path = request.path;
    constexpr std::string_view kWeather = "/weather/local/";
    constexpr std::string_view kHoroscope = "/us/astrology/today/";
    constexpr std::string_view kHoroscopeEnd = "dailyhoroscope.html";
    if (path == kCommandsPagePath) {
        const SamplePageFile* page = FindSamplePage("commands.txt");
        // Without that file, the path matches none of the tests below and ends in the 404.
        if (page != nullptr) return {200, std::string(page->body), "text/plain; charset=utf-8"};
    }
    if (StartsWith(path, kWeather)) {
        return PageOrNotFound("weather", FileKey(path.substr(kWeather.size())));
    }
    if (path == "/query.php")
        return PageOrNotFound("dictionary", FileKey(Param(request, "Keyword")));
    if (path == "/lwu.exe//lwu/d")
        return PageOrNotFound("dictionary2", FileKey(Param(request, "w")));
    if (path == "/search") return PageOrNotFound("thesaurus", FileKey(Param(request, "q")));
    if (path == "/V5/index.php")
        return PageOrNotFound("names", FileKey(Param(request, "searchterm")));
    // The path must be longer than both parts together, so they can't overlap and at least one
    // character is left for the sign.
    if (StartsWith(path, kHoroscope) && path.size() > kHoroscope.size() + kHoroscopeEnd.size() &&
        path.ends_with(kHoroscopeEnd)) {
        // For "/us/astrology/today/ariesdailyhoroscope.html", 44 characters less 20 and 19 leave
        // the 5 of "aries".
        const std::string_view sign = std::string_view(path).substr(
            kHoroscope.size(), path.size() - kHoroscope.size() - kHoroscopeEnd.size());
        return PageOrNotFound("horoscope", FileKey(sign));
    }
    return {404, "<html><head><title>Not found</title></head><body>Not found</body></html>",
            "text/html"};
}

}  // namespace infobot
