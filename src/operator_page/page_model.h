#pragma once

// What the operator page shows, as JSON, read from the bot's state on the bot's thread: a
// page of the member table (searched by handle or screen name), the two lists, the counters,
// the switches and the room. Every text goes out as a JSON string and is put on the page as
// text, never as markup.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "bot/bot_state.h"

namespace infobot::operator_page {

inline constexpr std::size_t kPageRows = 100;
inline constexpr std::size_t kMaxPageRows = 1000;
inline constexpr std::size_t kRoomLines = 40;

struct TableQuery {
    std::string search;  // empty: every row
    std::size_t offset = 0;
    std::size_t limit = kPageRows;
};

// The room as the client shows it.
struct RoomView {
    bool connected = false;
    std::string title;
    std::vector<std::string> people;
    std::vector<std::pair<std::string, std::string>> lines;  // sender, text; the latest last
};

// Whether row matches search: its handle or its SN list holds it, without regard to case.
bool RowMatches(const MemberRow& row, const std::string& search);

// The rows that match query, query.limit of them from query.offset on, each with its position
// in the table, and how many match in all.
nlohmann::json TablePage(const MemberList& lst, const TableQuery& query);

// Everything the page shows.
nlohmann::json StateJson(const BotState& state, const TableQuery& query, const RoomView& room,
                         std::uint64_t version);

// JSON text that survives any bytes in the cells (invalid UTF-8 is replaced).
std::string Dump(const nlohmann::json& value);

}  // namespace infobot::operator_page
