// The keys of the edit window as the forms give them (platform/input_rules.h): what the
// short-integer boxes take as typed and how they tidy their text on leaving, and the buttons
// Enter and Esc press. Tab and Shift+Tab walk the inputs in the order they were made, which
// is the form's Tab order (the dialog keys, Win32Toolkit::Impl::pump), the note box's too. In
// the panel, the page keys switch pages and Tab walks between the tab strip and the list.

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "platform/forms.h"
#include "platform/input_rules.h"
#include "platform/win32/toolkit_impl.h"
#include "platform/win32/wide_text.h"

namespace velunor {

namespace win32 {

LRESULT CALLBACK short_int_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    if (message == WM_CHAR && !short_int_box_accepts(static_cast<char32_t>(wparam))) {
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, &short_int_procedure, kSubclassId);
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK note_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    if (message == WM_GETDLGCODE && lparam != 0) {
        // A multi-line edit control asks for every key, then moves on Tab by a message only a
        // dialog box understands (WM_NEXTDLGCTL) and closes its window on Esc (WM_CLOSE),
        // without the button press the logic waits for. Tab, Shift+Tab and Esc stay the
        // window's keys here, as in every other input: they walk the Tab order and press the
        // Esc button (press_dialog_key). Enter still starts a new line, Ctrl+Tab types a tab.
        const auto* msg =
            reinterpret_cast<const MSG*>(lparam);  // NOLINT(performance-no-int-to-ptr)
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE) &&
            GetKeyState(VK_CONTROL) >= 0) {
            return DefSubclassProc(hwnd, message, wparam, lparam) &
                   ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
        }
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, &note_procedure, kSubclassId);
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace win32

void Win32Toolkit::Impl::press_dialog_key(DialogKey key) {
    const ControlState state{.shown = [this](ControlId c) { return win32::shown(controls, c); },
                             .enabled = [this](ControlId c) { return control(c).enabled; }};
    if (const std::optional<ControlId> button =
            button_for_key(key, win32::control_of(controls, GetFocus()), state)) {
        report([id = *button](EventHandler& h) { h.on_button_click(id); });
    }
}

std::optional<ControlId> Win32Toolkit::Impl::selected_tab() const {
    for (const ControlId tab : form::kPageTabs) {
        if (control(tab).selected) {
            return tab;
        }
    }
    return std::nullopt;
}

bool Win32Toolkit::Impl::panel_key(const MSG& msg) {
    HWND main = window(WindowId::main);
    HWND list = control(ControlId::列表框_记录).hwnd;
    if (msg.message != WM_KEYDOWN || main == nullptr || (msg.hwnd != main && msg.hwnd != list)) {
        return false;
    }
    std::optional<PanelKey> key;
    switch (msg.wParam) {
        case VK_TAB:
            key = PanelKey::tab;
            break;
        case VK_NEXT:
            key = PanelKey::page_down;
            break;
        case VK_PRIOR:
            key = PanelKey::page_up;
            break;
        case VK_LEFT:
            key = PanelKey::left;
            break;
        case VK_RIGHT:
            key = PanelKey::right;
            break;
        default:
            return false;
    }
    // The tab strip has no window of its own: it has the focus when the panel itself has it.
    const PanelKeyPress press{
        .key = *key,
        .ctrl = GetKeyState(VK_CONTROL) < 0,
        .shift = GetKeyState(VK_SHIFT) < 0,
        .focus = msg.hwnd == list ? std::optional(ControlId::列表框_记录) : selected_tab()};
    if (const std::optional<PageStep> step = page_step_for_key(press)) {
        report([step = *step](EventHandler& h) { h.on_page_key(step); });
        return true;
    }
    if (press.key == PanelKey::tab && !press.ctrl) {
        // The panel's Tab order: the tab strip, then the list.
        SetFocus(msg.hwnd == list ? main : list);
        return true;
    }
    return false;
}

void Win32Toolkit::Impl::tidy_short_int_box(ControlId id) {
    HWND box = control(id).hwnd;
    const int length = GetWindowTextLengthW(box);
    std::wstring typed(static_cast<size_t>(length) + 1, L'\0');
    typed.resize(static_cast<size_t>(GetWindowTextW(box, typed.data(), length + 1)));
    const std::wstring shown = win32::to_wide(short_int_box_text(win32::to_utf8(typed)));
    if (shown != typed) {
        SetWindowTextW(box, shown.c_str());
    }
}

}  // namespace velunor
