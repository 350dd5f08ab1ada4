#pragma once

// Form1 beside the chat client's main window on the Windows desktop: the client as the
// placement rule sees it, and both windows put where that rule says.

#include <cstdint>

#include "form1/form1_model.h"
#include "win32_form/form1_window.h"

namespace infobot::win32 {

// The main window of the chat client run by process process_id, or nullptr.
Window FindClientFrame(std::uint32_t process_id);

// The client's frame as the placement sees it: its outer size; its typing boxes (every
// edit box in it, the keyword box and each room's input box); and as its least height, its
// height less what its room area has to spare below its lowest room window, since those
// windows keep their size when the frame is shortened.
form1::ClientShape ShapeOfClient(Window frame);

// Moves (and shortens, where the rule says) the client's frame and shows Form1 where
// form1::PlaceWindows puts them on the work area. Returns where they went.
form1::Placement PlaceBesideClient(Form1Window& form, Window frame);

}  // namespace infobot::win32
