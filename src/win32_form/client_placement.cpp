/*
 * Finds the top-level frame of a given process by window class, measures it, and moves it together
 * with Form1. PlaceBesideClient drives the flow: it measures through ShapeOfClient, hands the work
 * area and both sizes to form1::PlaceWindows, then applies the answer to the two windows. Nothing
 * is kept between calls, so each call measures the windows as they stand.
 */
#include "win32_form/client_placement.h"

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/client_layout.h"
#include "win32_form/wide_text.h"

namespace infobot::win32 {
namespace {

constexpr int kWindowGap = 8;

// Class names are compared without regard to case, as Windows itself does. If GetClassNameW fails,
// the zeroed buffer reads as an empty name.
bool IsClass(HWND window, const char* name) {
    wchar_t found[64] = {};
    GetClassNameW(window, found, 64);
    return lstrcmpiW(found, Wide(name).c_str()) == 0;
}

// A RECT holds edges, a form1::Rect a corner and a size: {10, 20, 110, 70} becomes {10, 20, 100,
// 50}.
form1::Rect RectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

Window FindClientFrame(std::uint32_t process_id) {
    const std::wstring frame_class = Wide(desktop::layout::kFrameClass);
    for (HWND w = FindWindowExW(nullptr, nullptr, frame_class.c_str(), nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, frame_class.c_str(), nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == process_id) return w;
    }
    return nullptr;
}

form1::ClientShape ShapeOfClient(Window frame) {
    RECT outer{};
    GetWindowRect(frame, &outer);
    form1::ClientShape shape;
    shape.width = outer.right - outer.left;
    shape.height = outer.bottom - outer.top;
    struct Search {
        RECT outer;
        std::vector<form1::TypingBox> boxes;
    } search{outer, {}};
    EnumChildWindows(
        frame,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(child)) return TRUE;
            if (!IsClass(child, desktop::layout::kEditClass) &&
                !IsClass(child, desktop::layout::kInputClass)) {
                return TRUE;
            }
            RECT r{};
            GetWindowRect(child, &r);
            // From screen to frame coordinates: a box at x 350 in a frame whose left edge is 300
            // is stored at 50.
            OffsetRect(&r, -s->outer.left, -s->outer.top);
            s->boxes.push_back({RectOf(r), false});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    shape.typing_boxes = std::move(search.boxes);

    // What the room area has below its lowest window may go.
    int spare = 0;
    const HWND area =
        FindWindowExW(frame, nullptr, Wide(desktop::layout::kMdiClientClass).c_str(), nullptr);
    if (area != nullptr) {
        RECT inside{};
        GetClientRect(area, &inside);
        // The two corners go from the area's client coordinates to screen ones, to compare with
        // GetWindowRect below.
        MapWindowPoints(area, nullptr, reinterpret_cast<POINT*>(&inside), 2);
        // Starting at the top means that an area without visible rooms counts as spare over its
        // whole height.
        LONG lowest = inside.top;
        for (HWND room = GetWindow(area, GW_CHILD); room != nullptr;
             room = GetWindow(room, GW_HWNDNEXT)) {
            if (!IsWindowVisible(room)) continue;
            RECT r{};
            GetWindowRect(room, &r);
            lowest = std::max(lowest, r.bottom);
        }
        spare = std::max<LONG>(0, inside.bottom - lowest);
    }
    // With a height of 700, an area ending at 680 and the lowest room at 600, 80 is spare and the
    // least height is 620.
    shape.min_height = shape.height - spare;
    return shape;
}

form1::Placement PlaceBesideClient(Form1Window& form, Window frame) {
    RECT work{}, form_rect{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(form.hwnd(), &form_rect);
    const form1::ClientShape shape = ShapeOfClient(frame);
    const form1::Placement place =
        form1::PlaceWindows(RectOf(work), form_rect.right - form_rect.left,
                            form_rect.bottom - form_rect.top, shape, kWindowGap);
    SetWindowPos(frame, nullptr, place.client.left, place.client.top, place.client.width,
                 place.client.height, SWP_NOZORDER | SWP_NOACTIVATE);
    form.Show(place.form.left, place.form.top);
    return place;
}

}  // namespace infobot::win32
