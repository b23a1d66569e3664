/*
 * Helpers over the Controls table: they free a control's GDI objects, sort forms by who paints
 * them, place a control within its window by adding its parent's offset, decide whether it is
 * shown through its parent, and map window handles or command identifiers back to a ControlId by
 * position in the table.
 */
#include "platform/win32/controls.h"

namespace velunor::win32 {

// The font and brush belong to the control, so they are deleted before every field returns to its
// default; a reset control holds no handles.
void Control::reset() {
    if (font != nullptr) {
        DeleteObject(font);
    }
    if (brush != nullptr) {
        DeleteObject(brush);
    }
    *this = Control{};
}

bool drawn_by_window(const ControlForm& form) {
    return window_of(form.id) == WindowId::main &&
           (form.kind == ControlKind::transparent_label || form.kind == ControlKind::tab_label);
}

bool on_window_background(const ControlForm& form) {
    return form.kind == ControlKind::label || form.kind == ControlKind::transparent_label ||
           form.kind == ControlKind::group_box;
}

// Only one level of parent offset is added: a control at (4, 6) inside a parent at (10, 20) ends
// up at (14, 26).
Rect rect_in_window(const Controls& controls, ControlId id) {
    const Control& control = at(controls, id);
    Rect r = control.rect;
    if (control.form != nullptr && control.form->parent) {
        const Rect& parent = at(controls, *control.form->parent).rect;
        r.left += parent.left;
        r.top += parent.top;
    }
    return r;
}

bool shown(const Controls& controls, ControlId id) {
    const Control& control = at(controls, id);
    if (!control.exists() || !control.visible) {
        return false;
    }
    // A control with a parent is shown only while that parent is visible too.
    return !control.form->parent || at(controls, *control.form->parent).visible;
}

std::optional<ControlId> control_of(const Controls& controls, HWND hwnd) {
    if (hwnd == nullptr) {
        return std::nullopt;
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].hwnd == hwnd) {
            return static_cast<ControlId>(i);
        }
    }
    return std::nullopt;
}

std::optional<ControlId> control_of_identifier(int identifier) {
    // Identifiers are offsets from kFirstControlIdentifier, so kFirstControlIdentifier + 2 gives
    // control 2; anything outside the range gives none.
    const int index = identifier - kFirstControlIdentifier;
    if (index < 0 || index >= kControlCount) {
        return std::nullopt;
    }
    return static_cast<ControlId>(index);
}

COLORREF to_colorref(Rgb colour) {
    return RGB(colour.r, colour.g, colour.b);
}

}  // namespace velunor::win32
