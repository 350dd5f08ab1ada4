#pragma once

// The chat client as the bot's bridge sees it: its window tree, the people list's entry
// records in its memory, its icon buttons and the keyword address of a private room. The
// simulated client and the Windows test client build exactly this; the bridge searches it.
// Window classes compare without regard to case.
//
//   kFrameClass                                                    main window
//     kToolbarClass > kToolbarInnerClass > kComboboxClass > kEditClass   keyword box
//     kMdiClientClass
//       kChildClass  chat room window, titled with the room's name (topmost)
//          kInputClass input box, kChatViewClass transcript, kListboxClass people list,
//          kStaticClass people count, kIconCount kIconClass buttons (kIgnoreIcon, kEjectIcon)
//       kChildClass  welcome window kWelcomePrefix + screen name + "!"
//
// The people list's item data is the address of an entry record; at kRecordNamePointer lies
// a 32-bit address A; at A + kNameOffset the screen name, kNameField bytes of the ANSI code
// page (Windows-1252), zero-terminated when shorter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"

namespace desktop::layout {

inline constexpr char kFrameClass[] = "AOL Frame25";
inline constexpr char kFrameTitle[] = "America  Online";
inline constexpr char kToolbarClass[] = "AOL Toolbar";
inline constexpr char kToolbarInnerClass[] = "_AOL_Toolbar";
inline constexpr char kComboboxClass[] = "_AOL_Combobox";
inline constexpr char kEditClass[] = "Edit";
inline constexpr char kMdiClientClass[] = "MDIClient";
inline constexpr char kChildClass[] = "AOL Child";
inline constexpr char kInputClass[] = "RICHCNTL";
inline constexpr char kListboxClass[] = "_AOL_Listbox";
inline constexpr char kStaticClass[] = "_AOL_Static";
inline constexpr char kIconClass[] = "_AOL_Icon";

inline constexpr char kWelcomePrefix[] = "Welcome, ";

// Icons count from 1 in child order.
inline constexpr int kIconCount = 14;
inline constexpr int kIgnoreIcon = 12;
inline constexpr int kEjectIcon = 13;
// A chat room window with a people list has at least this many icons.
inline constexpr int kRosterRoomIcons = 5;

inline constexpr std::size_t kRecordSize = 32;
inline constexpr std::size_t kRecordNamePointer = 28;
inline constexpr std::size_t kNameOffset = 6;
inline constexpr std::size_t kNameField = 16;

// Returns name as the name field keeps it: its first kNameField characters in Windows-1252,
// one byte each; a character that code page lacks is kept as '?', as Windows converts it.
inline std::string StoredName(std::string_view name) {
    return infobot::EncodeWindows1252(infobot::Left(name, kNameField));
}

// The people count's text: "1 person here", "3 people here".
inline std::string PeopleHere(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " person here" : " people here");
}

// Typed into the keyword box, followed by a room's name, it leads to that private room.
inline constexpr char kPrivateRoomPrefix[] = "aol://2719:2-2-";

}  // namespace desktop::layout
