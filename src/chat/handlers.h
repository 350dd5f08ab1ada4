#pragma once

// Every command handler of the two dispatch tables, by the source that holds it.

#include <string>
#include <vector>

#include "chat/chat_context.h"

namespace infobot {

// registration.cpp: register, re-link, remove, rename, lock.
Flow CmdHandle(ChatContext& ctx, const ChatInput& in);
Flow CmdDel(ChatContext& ctx, const ChatInput& in);
Flow CmdNewHandle(ChatContext& ctx, const ChatInput& in);
Flow CmdLock(ChatContext& ctx, const ChatInput& in);
Flow CmdUnlock(ChatContext& ctx, const ChatInput& in);

// screen_names.cpp: screen names, AIM names and the website.
Flow CmdAddSn(ChatContext& ctx, const ChatInput& in);
Flow CmdAddAim(ChatContext& ctx, const ChatInput& in);
Flow CmdRemSn(ChatContext& ctx, const ChatInput& in);
Flow CmdRemAim(ChatContext& ctx, const ChatInput& in);
Flow CmdSn(ChatContext& ctx, const ChatInput& in);
Flow CmdAim(ChatContext& ctx, const ChatInput& in);
Flow CmdWebsite(ChatContext& ctx, const ChatInput& in);

// member_lookup.cpp: who is who, and the totals.
Flow CmdWhois(ChatContext& ctx, const ChatInput& in);
Flow CmdInfo(ChatContext& ctx, const ChatInput& in);
Flow CmdStatus(ChatContext& ctx, const ChatInput& in);
Flow CmdHelp(ChatContext& ctx, const ChatInput& in);

// room_enter.cpp: the greeting preferences.
Flow CmdEnter(ChatContext& ctx, const ChatInput& in);
Flow CmdRoomEnter(ChatContext& ctx, const ChatInput& in);
Flow CmdAllEnter(ChatContext& ctx, const ChatInput& in);

// room_notices.cpp: "OnlineHost" arrivals and departures.
Flow RoomArrival(ChatContext& ctx, const ChatInput& in);
Flow RoomDeparture(ChatContext& ctx, const ChatInput& in);

// ranks.cpp: voice and operator rank.
Flow CmdVoice(ChatContext& ctx, const ChatInput& in);
Flow CmdDevoice(ChatContext& ctx, const ChatInput& in);
Flow CmdOp(ChatContext& ctx, const ChatInput& in);
Flow CmdDeop(ChatContext& ctx, const ChatInput& in);
Flow CmdOpList(ChatContext& ctx, const ChatInput& in);
Flow CmdVList(ChatContext& ctx, const ChatInput& in);

// ban_list.cpp: the banned list.
Flow CmdBan(ChatContext& ctx, const ChatInput& in);
Flow CmdUnban(ChatContext& ctx, const ChatInput& in);
Flow CmdBanList(ChatContext& ctx, const ChatInput& in);
Flow CmdClearBan(ChatContext& ctx, const ChatInput& in);

// room_control.cpp: commands from the bot's own account, and private rooms.
Flow CmdX(ChatContext& ctx, const ChatInput& in);
Flow CmdUnx(ChatContext& ctx, const ChatInput& in);
Flow CmdEject(ChatContext& ctx, const ChatInput& in);
Flow CmdPr(ChatContext& ctx, const ChatInput& in);
Flow CmdExit(ChatContext& ctx, const ChatInput& in);

// messages.cpp: the five message slots.
Flow CmdMsg(ChatContext& ctx, const ChatInput& in);
Flow CmdMsgAll(ChatContext& ctx, const ChatInput& in);
Flow CmdRead(ChatContext& ctx, const ChatInput& in);

// quotes.cpp: the quotes list.
Flow CmdAddQuote(ChatContext& ctx, const ChatInput& in);
Flow CmdQuote(ChatContext& ctx, const ChatInput& in);
Flow CmdClearQuotes(ChatContext& ctx, const ChatInput& in);

// last_seen.cpp
Flow CmdSeen(ChatContext& ctx, const ChatInput& in);

// search_links.cpp: ready-made search links.
Flow CmdLink(ChatContext& ctx, const ChatInput& in);
Flow CmdGoogle(ChatContext& ctx, const ChatInput& in);
Flow CmdYahoo(ChatContext& ctx, const ChatInput& in);
Flow CmdAltavista(ChatContext& ctx, const ChatInput& in);
Flow CmdEbay(ChatContext& ctx, const ChatInput& in);
Flow CmdAskjeeves(ChatContext& ctx, const ChatInput& in);

// web_lookups.cpp: answers cut out of fetched pages.
Flow CmdWeather(ChatContext& ctx, const ChatInput& in);
Flow CmdDefinition(ChatContext& ctx, const ChatInput& in);
Flow CmdSynonyms(ChatContext& ctx, const ChatInput& in);
Flow CmdAntonyms(ChatContext& ctx, const ChatInput& in);
Flow CmdHoroscope(ChatContext& ctx, const ChatInput& in);
Flow CmdName(ChatContext& ctx, const ChatInput& in);
// Returns what the operator should hear at start-up about the lookups' settings (logged
// with the settings' other warnings).
std::vector<std::string> LookupWarnings(const Settings& settings);

}  // namespace infobot
