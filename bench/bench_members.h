#pragma once

// What the benchmarks share: a web that answers nothing, and member rows shaped like a real
// registry's (a screen name and an alias each, some AIM names, voiced members and operators).

#include <string>

#include "bot/member_table.h"
#include "web/page_fetcher.h"

namespace infobot {

class NoPages final : public PageFetcher {
public:
    std::string GetPage(const std::string& /*url*/) override { return {}; }
};

inline MemberRow BenchMember(int i) {
    MemberRow row;
    const std::string n = std::to_string(i);
    row[kHandle] = "member" + n;
    row[kSNs] = "Screen Name" + n + ",alt" + n + ",";
    row[kAIMs] = i % 4 == 0 ? "aim" + n + "," : "";
    row[kLocked] = "No";
    row[kSeen] = "12/14/2026 9:05:07 PM|Lobby 12";
    row[kEnter] = "On";
    row[kVoiced] = i % 10 == 0 ? "by Op" : "No";
    row[kOP] = i % 50 == 0 ? "by Op" : "No";
    row[kMSG1] = "Welcome New member!";
    return row;
}

}  // namespace infobot
