/*
 * Backend-independent rules for short-integer boxes and for the keys of the dialog and the panel:
 * which typed text a box keeps, what it shows after losing the focus, and which button or page
 * step a key yields. Each answer rests only on the form tables and on the focus and control state
 * the backend reports.
 */
#include "platform/input_rules.h"

#include <algorithm>
#include <cstdint>

#include "common/text.h"
#include "platform/forms.h"

namespace velunor {

// Characters below space and DEL pass, so the box's own editing keys still reach it.
bool short_int_box_accepts(char32_t typed) {
    return typed < U' ' || typed == 0x7F || (typed >= U'0' && typed <= U'9') || typed == U'-';
}

bool short_int_box_accepts(std::u32string_view typed) {
    return std::all_of(typed.begin(), typed.end(),
                       [](char32_t c) { return short_int_box_accepts(c); });
}

std::string short_int_box_text(std::string_view typed) {
    // For example 40000 shows as 32767, and any text whose value is 0 shows empty.
    const int32_t value = std::clamp<int32_t>(text_to_int(typed), -32768, 32767);
    return value == 0 ? std::string() : std::to_string(value);
}

std::optional<ControlId> button_for_key(DialogKey key, std::optional<ControlId> focus,
                                        const ControlState& state) {
    std::optional<ControlId> button;
    if (key == DialogKey::enter) {
        if (focus && window_of(*focus) == WindowId::edit) {
            // A focused button is pressed, as Space presses it; a one-line input confirms.
            if (form::control(*focus).kind == ControlKind::button) {
                button = focus;
            } else if (form::control(*focus).keys == KeyRole::enter_confirms) {
                button = form::kEditConfirmButton;
            }
        }
    } else {
        // Esc takes the first shown escape_presses button in the order of kControls.
        for (const ControlForm& form : form::kControls) {
            if (form.keys == KeyRole::escape_presses && state.shown(form.id)) {
                button = form.id;
                break;
            }
        }
    }
    // A button chosen by either key is still dropped when it is hidden or disabled, the confirm
    // button included.
    if (button && state.shown(*button) && state.enabled(*button)) {
        return button;
    }
    return std::nullopt;
}

std::optional<PageStep> page_step_for_key(const PanelKeyPress& press) {
    const bool on_tab = press.focus && form::control(*press.focus).kind == ControlKind::tab_label;
    switch (press.key) {
        case PanelKey::tab:
            // Plain Tab yields none, leaving the backend's own focus walk.
            if (press.ctrl) {
                return press.shift ? PageStep::previous : PageStep::next;
            }
            break;
        case PanelKey::page_down:
        case PanelKey::page_up:
            if (press.ctrl && !press.shift) {
                return press.key == PanelKey::page_down ? PageStep::next : PageStep::previous;
            }
            break;
        case PanelKey::left:
        case PanelKey::right:
            // Arrows step pages only with the focus on a tab label.
            if (on_tab && !press.ctrl && !press.shift) {
                return press.key == PanelKey::right ? PageStep::next : PageStep::previous;
            }
            break;
    }
    return std::nullopt;
}

}  // namespace velunor
