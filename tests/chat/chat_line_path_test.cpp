// The map of a chat line's path at the top of chat/chat_line.h names the functions a line
// passes through; each must still be there under that name, so the map cannot go stale.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/harness.h"

namespace infobot {
namespace {

namespace fs = std::filesystem;

struct Source {
    fs::path path;
    std::string text;
};

std::vector<Source> Sources() {
    std::vector<Source> sources;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(INFOBOT_SOURCE_DIR) / "src")) {
        const fs::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        sources.push_back({path, test_support::ReadBytes(path)});
    }
    return sources;
}

// Whether Class::Method is defined out of line, or declared inside the class's own body.
bool Exists(const std::vector<Source>& sources, const std::string& type,
            const std::string& method) {
    const std::regex declared("(class|struct) " + type + "\\b[^;]*?\\{[\\s\\S]*?\\b" + method +
                              "\\(");
    for (const Source& source : sources) {
        if (source.text.find(type + "::" + method + "(") != std::string::npos) return true;
        if (source.path.extension() == ".h" && std::regex_search(source.text, declared)) {
            return true;
        }
    }
    return false;
}

TEST(ChatLinePath, EveryHopTheMapNamesIsThere) {
    const std::string header =
        test_support::ReadBytes(fs::path(INFOBOT_SOURCE_DIR) / "src" / "chat" / "chat_line.h");
    const std::string map = header.substr(0, header.find("#include"));
    const std::vector<Source> sources = Sources();
    const std::regex hop("\\b([A-Z][A-Za-z0-9]*)::([A-Z][A-Za-z0-9]*)\\b");
    std::set<std::string> named;
    for (std::sregex_iterator it(map.begin(), map.end(), hop), end; it != end; ++it) {
        const std::string type = (*it)[1];
        const std::string method = (*it)[2];
        named.insert(type + "::" + method);
        EXPECT_TRUE(Exists(sources, type, method)) << type << "::" << method << " is gone";
    }
    EXPECT_GE(named.size(), 10u) << "the map names its hops as Class::Method";
}

}  // namespace
}  // namespace infobot
