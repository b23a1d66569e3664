// What the boxes and keys of the forms do, written once for every backend: a backend hands over
// what the user typed or pressed and carries out what these rules answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/toolkit.h"

namespace velunor {

// A typed character a short-integer box keeps: a digit, the minus sign, or a control character
// (Backspace, the editing shortcuts), which the box handles itself.
bool short_int_box_accepts(char32_t typed);
// A typed text (one key's, or what an input method commits) goes in only when the box keeps
// every character of it; otherwise none of it does.
bool short_int_box_accepts(std::u32string_view typed);
// The text a box shows once it has lost the focus: the integer its text starts with, limited
// to -32768..32767, and the empty text for 0.
std::string short_int_box_text(std::string_view typed);

// The keys of the edit window that press a button.
enum class DialogKey { enter, escape };

// What a backend tells of a control of the edit window now.
struct ControlState {
    std::function<bool(ControlId)> shown;    // shown, its group box too
    std::function<bool(ControlId)> enabled;  // takes input
};

// The button the key presses: Enter on a button presses that button, and in an input whose form
// says Enter confirms it presses the confirm button; Esc presses the first shown button whose form
// says Esc presses it. A button that is hidden or disabled is not pressed. None when the key
// presses nothing.
std::optional<ControlId> button_for_key(DialogKey key, std::optional<ControlId> focus,
                                        const ControlState& state);

// The keys of the panel that may move between its pages, as a backend reads them.
enum class PanelKey { tab, page_down, page_up, left, right };
struct PanelKeyPress {
    PanelKey key = PanelKey::tab;
    bool ctrl = false;
    bool shift = false;
    std::optional<ControlId> focus;  // the control the key was pressed in
};

// Where the key moves, as in every tabbed window: Ctrl+Tab and Ctrl+PgDn to the next page,
// Ctrl+Shift+Tab and Ctrl+PgUp to the one before, from any control of the panel; Right and
// Left likewise with the focus on a tab. None when the key is no page key: the control
// handles it as ever.
std::optional<PageStep> page_step_for_key(const PanelKeyPress& press);

}  // namespace velunor
