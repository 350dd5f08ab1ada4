/*
 * Turns the bot's state into the JSON that the operator page shows. StateJson builds the whole
 * answer and leaves the member table to TablePage, which passes each row through RowMatches and
 * renders only the rows of the asked page. Nothing is kept between calls, so each search walks the
 * table from its first row. The values may hold invalid UTF-8 until Dump turns them into text.
 */
#include "operator_page/page_model.h"

#include <algorithm>

#include "common/text.h"
#include "form1/form1_model.h"

namespace infobot::operator_page {
namespace {

nlohmann::json Cells(const MemberRow& row) {
    nlohmann::json cells = nlohmann::json::array();
    for (const CellText cell : row.cells) cells.push_back(std::string(cell));
    return cells;
}

nlohmann::json Entries(const SortedList& list) {
    nlohmann::json entries = nlohmann::json::array();
    for (std::size_t i = 0; i < list.size(); ++i) entries.push_back(list[i]);
    return entries;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasNonAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// ContainsNoCase, without its copies for the usual all-ASCII cell: a search of 100,000 rows
// runs this 200,000 times.
bool CellHolds(std::string_view cell, std::string_view search, bool search_ascii) {
    // Folds only A to Z, and bytes from 0x80 up must be equal. A hit here is final, while a miss
    // is final only when both texts are plain ASCII; otherwise ContainsNoCase decides.
    const auto at = std::search(cell.begin(), cell.end(), search.begin(), search.end(),
                                [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    if (at != cell.end()) return true;
    if (search_ascii && !HasNonAscii(cell)) return false;
    return ContainsNoCase(cell, search);
}

}  // namespace

bool RowMatches(const MemberRow& row, const std::string& search) {
    if (search.empty()) return true;
    const bool ascii = !HasNonAscii(search);
    return CellHolds(row[kHandle], search, ascii) || CellHolds(row[kSNs], search, ascii);
}

nlohmann::json TablePage(const MemberList& lst, const TableQuery& query) {
    // A query for 5000 rows gets 1000, and the answer reports this clipped limit rather than the
    // one asked for.
    const std::size_t limit = std::min(query.limit, kMaxPageRows);
    nlohmann::json rows = nlohmann::json::array();
    std::size_t matched = 0;
    for (std::size_t i = 0; i < lst.size(); ++i) {
        if (!RowMatches(lst[i], query.search)) continue;
        // The offset test must come first: the subtraction is unsigned and would wrap for earlier
        // matches. With offset 100 and limit 100, the matches counted 100 to 199 go in.
        if (matched >= query.offset && matched - query.offset < limit) {
            // The row number is the position in the whole table, not among the matches. A braced
            // list of pairs that each begin with a string becomes a JSON object.
            rows.push_back({{"row", i}, {"cells", Cells(lst[i])}});
        }
        // Counts matches past the page too, so the loop runs on after the page is full.
        ++matched;
    }
    return {{"total", lst.size()}, {"matched", matched},     {"offset", query.offset},
            {"limit", limit},      {"search", query.search}, {"rows", std::move(rows)}};
}

nlohmann::json StateJson(const BotState& state, const TableQuery& query, const RoomView& room,
                         std::uint64_t version) {
    nlohmann::json columns = nlohmann::json::array();
    for (const auto& question : form1::kQuestions) {
        columns.push_back({{"prompt", question.prompt}, {"title", question.title}});
    }
    nlohmann::json counters = nlohmann::json::array();
    for (const auto& counter : form1::kCounters) {
        // Each counter's value is a pointer to a member of BotState, applied here to this state.
        counters.push_back({{"caption", counter.caption},
                            {"name", counter.name},
                            {"value", state.*counter.value}});
    }
    nlohmann::json switches = nlohmann::json::array();
    // Switches count from 1, and the same number indexes kSwitches, so its entry 0 is never sent.
    for (int n = 1; n <= static_cast<int>(kSwitchCount); ++n) {
        switches.push_back({{"number", n},
                            {"caption", kSwitches[static_cast<std::size_t>(n)].caption},
                            {"ticked", state.Check(n)}});
    }
    nlohmann::json lines = nlohmann::json::array();
    for (const auto& [sender, text] : room.lines) {
        lines.push_back({{"sender", sender}, {"text", text}});
    }
    nlohmann::json header = nlohmann::json::array();
    for (const auto caption : kColumnCaptions) header.push_back(caption);
    return {
        {"version", version},
        {"columns", std::move(columns)},
        {"header", std::move(header)},
        {"table", TablePage(state.lst, query)},
        {"banned", Entries(state.List1)},
        {"quotes", Entries(state.List2)},
        {"counters", std::move(counters)},
        {"switches", std::move(switches)},
        {"switch_columns", form1::kSwitchColumns},
        {"room",
         {{"connected", room.connected},
          {"title", room.title},
          {"people", room.people},
          {"lines", std::move(lines)}}},
    };
}

std::string Dump(const nlohmann::json& value) {
    // The -1 puts everything on one line, and false leaves non-ASCII characters unescaped. Without
    // the replace handler, dump throws on invalid UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace infobot::operator_page
