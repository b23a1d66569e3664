// The controls of the two windows as this backend keeps them: each control's window handle
// (none for the labels and tabs that the main window draws itself), its place in the forms'
// pixels and the state that the window draws from.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "platform/win32/scale.h"

namespace velunor::win32 {

struct Control {
    const ControlForm* form = nullptr;  // null: the control does not exist now
    HWND hwnd = nullptr;                // null for a control its window draws
    Rect rect{};                        // inside its parent, in the forms' pixels
    std::string text;
    bool visible = true;  // the control's own flag; a hidden group box hides its controls too
    bool enabled = true;
    bool selected = false;  // a tab: the shown list's
    std::optional<Rgb> text_colour{};
    std::optional<Rgb> background{};
    std::array<Rgb, 3> gradient{kGrey, kGrey, kGrey};
    HFONT font = nullptr;    // owned
    HBRUSH brush = nullptr;  // the background's, owned
    // The list box's entries, shown in this order.
    std::vector<std::pair<std::string, int32_t>> entries;
    // The list box's name for a screen reader (its object of ours tells it).
    std::string accessible_name;
    // The date box's time of day, which it carries without showing.
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool exists() const { return form != nullptr; }
    // Frees the font and brush and forgets the control.
    void reset();
};

using Controls = std::array<Control, kControlCount>;

inline Control& at(Controls& controls, ControlId id) {
    return controls[static_cast<size_t>(id)];
}
inline const Control& at(const Controls& controls, ControlId id) {
    return controls[static_cast<size_t>(id)];
}

// The window draws it itself: the main window's labels and tabs, which stand straight on its
// colour-keyed background.
bool drawn_by_window(const ControlForm& form);
// A child window that draws its text on the window's background: the labels and group boxes.
bool on_window_background(const ControlForm& form);
// The control's place in its window's client area, in the forms' pixels.
Rect rect_in_window(const Controls& controls, ControlId id);
// Shown: its own flag and its group box's.
bool shown(const Controls& controls, ControlId id);
// The control behind a child window's handle; none for another handle.
std::optional<ControlId> control_of(const Controls& controls, HWND hwnd);

// A child window's identifier for a control, and back; above IDOK and IDCANCEL.
inline constexpr int kFirstControlIdentifier = 100;
inline int identifier_of(ControlId id) {
    return kFirstControlIdentifier + static_cast<int>(id);
}
std::optional<ControlId> control_of_identifier(int identifier);

COLORREF to_colorref(Rgb colour);

}  // namespace velunor::win32
