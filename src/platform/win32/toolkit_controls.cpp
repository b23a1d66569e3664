// Win32Toolkit's control operations: each changes the control's state and its child window,
// or redraws the part of the window that draws it.

#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/form_builder.h"
#include "platform/win32/toolkit_impl.h"
#include "platform/win32/wide_text.h"

namespace velunor {

namespace {

// These three kinds are the boxes the user types into, so text() reads their window rather than
// the stored copy.
bool is_input(const win32::Control& c) {
    switch (c.form->kind) {
        case ControlKind::edit_line:
        case ControlKind::edit_short_int:
        case ControlKind::edit_note:
            return true;
        default:
            return false;
    }
}

std::string window_text(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    // The buffer is one wider than the length to hold the terminating null. A failed read gives 0,
    // so the result is empty.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(hwnd, text.data(), length + 1);
    return win32::to_utf8(std::wstring_view(text.data(), static_cast<size_t>(std::max(read, 0))));
}

}  // namespace

void Win32Toolkit::set_text(ControlId control, const std::string& text) {
    win32::Control& c = impl_->control(control);
    if (!c.exists()) {
        return;
    }
    // The old text is kept because a control its window draws needs it to find which cells
    // changed.
    const std::string before = std::exchange(c.text, text);
    if (c.hwnd != nullptr) {
        SetWindowTextW(c.hwnd, win32::to_control_text(text).c_str());
        impl_->redraw(control);
    } else {
        impl_->redraw_text(control, before);
    }
}

std::string Win32Toolkit::text(ControlId control) const {
    const win32::Control& c = impl_->control(control);
    if (!c.exists()) {
        return {};
    }
    // An input with a window may have been typed into since set_text, so its window is read; every
    // other control answers with the stored text.
    return c.hwnd != nullptr && is_input(c) ? window_text(c.hwnd) : c.text;
}

void Win32Toolkit::set_visible(ControlId control, bool visible) {
    win32::Control& c = impl_->control(control);
    if (!c.exists() || c.visible == visible) {
        return;
    }
    // The flag is set before show_control, which reads it. A control without a child window is
    // drawn by its window, so only that kind needs a redraw here.
    c.visible = visible;
    win32::show_control(impl_->controls, control);
    if (c.hwnd == nullptr) {
        impl_->redraw(control);
    }
}

Rect Win32Toolkit::geometry(ControlId control) const {
    return impl_->control(control).rect;
}

void Win32Toolkit::set_geometry(ControlId control, const Rect& rect) {
    win32::Control& c = impl_->control(control);
    if (!c.exists() || c.rect == rect) {
        return;
    }
    // Redrawing before and after the move covers both the old area and the new one, so no trace is
    // left where the control was.
    impl_->redraw(control);  // where it was
    c.rect = rect;
    win32::place_control(impl_->controls, control, impl_->scale_of(window_of(control)));
    impl_->redraw(control);  // where it is
}

void Win32Toolkit::set_enabled(ControlId control, bool enabled) {
    win32::Control& c = impl_->control(control);
    if (!c.exists()) {
        return;
    }
    // The flag is stored even without a child window, so a window made later can take it.
    c.enabled = enabled;
    if (c.hwnd != nullptr) {
        EnableWindow(c.hwnd, enabled ? TRUE : FALSE);
    }
}

void Win32Toolkit::set_text_colour(ControlId control, Rgb colour) {
    win32::Control& c = impl_->control(control);
    if (c.exists() && c.text_colour != colour) {
        c.text_colour = colour;
        impl_->redraw(control);
    }
}

void Win32Toolkit::set_background(ControlId control, Rgb colour) {
    win32::Control& c = impl_->control(control);
    if (!c.exists()) {
        return;
    }
    c.background = colour;
    // The previous brush is deleted before it is replaced, so each control holds at most one; on
    // the first call it is null.
    if (c.brush != nullptr) {
        DeleteObject(c.brush);
    }
    c.brush = CreateSolidBrush(win32::to_colorref(colour));
    impl_->redraw(control);
}

void Win32Toolkit::set_gradient(ControlId control, Rgb first, Rgb second, Rgb third) {
    win32::Control& c = impl_->control(control);
    // An unchanged gradient causes no redraw.
    if (c.exists() && c.gradient != std::array<Rgb, 3>{first, second, third}) {
        c.gradient = {first, second, third};
        impl_->redraw(control);
    }
}

// ---- the list box ----
//
// The list box holds no data (LBS_NODATA): the control's entries are the list, drawn by the
// window, and the list box only counts them. It is told the count once after a run of entries
// added, rather than once per entry.

void Win32Toolkit::Impl::settle_list_count() {
    const win32::Control& list = control(ControlId::列表框_记录);
    if (list_count_stale && list.hwnd != nullptr) {
        // The flag is cleared first, so this runs once per run of adds however often it is called.
        list_count_stale = false;
        SendMessageW(list.hwnd, LB_SETCOUNT, list.entries.size(), 0);
        // One event for the whole run: a screen reader reads the entries again.
        NotifyWinEvent(EVENT_OBJECT_REORDER, list.hwnd, OBJID_CLIENT, CHILDID_SELF);
    }
}

void Win32Toolkit::list_clear() {
    win32::Control& list = impl_->control(ControlId::列表框_记录);
    if (list.hwnd != nullptr) {
        list.entries.clear();
        // LB_RESETCONTENT leaves the list box counting zero, which already matches the emptied
        // entries, so nothing is pending.
        impl_->list_count_stale = false;
        SendMessageW(list.hwnd, LB_RESETCONTENT, 0, 0);
        NotifyWinEvent(EVENT_OBJECT_REORDER, list.hwnd, OBJID_CLIENT, CHILDID_SELF);
    }
}

void Win32Toolkit::list_add(const std::string& text, int32_t value) {
    Impl& d = *impl_;
    win32::Control& list = d.control(ControlId::列表框_记录);
    // Without a list box window the entry is dropped, so list_count() stays where it was.
    if (list.hwnd == nullptr) {
        return;
    }
    // Entries added one after another are drawn together once control returns to the message
    // loop: a list box drawn after each entry freezes the window on a long list.
    if (!d.list_redraw_off) {
        // Only the first add of a run turns redraw off and queues the task. The router's message
        // is handled only after control returns to the loop, so every later add in the same run
        // shares it: 500 adds give one redraw-off, one LB_SETCOUNT and one redraw.
        d.list_redraw_off = true;
        SendMessageW(list.hwnd, WM_SETREDRAW, FALSE, 0);
        d.queue([&d] {
            d.list_redraw_off = false;
            d.settle_list_count();
            // The window is looked up again when the task runs, since it may be gone by then.
            if (HWND hwnd = d.control(ControlId::列表框_记录).hwnd) {
                SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
            }
        });
    }
    list.entries.emplace_back(text, value);
    d.list_count_stale = true;
}

int32_t Win32Toolkit::list_count() const {
    return static_cast<int32_t>(impl_->control(ControlId::列表框_记录).entries.size());
}

int32_t Win32Toolkit::list_selected() const {
    HWND hwnd = impl_->control(ControlId::列表框_记录).hwnd;
    if (hwnd == nullptr) {
        return -1;
    }
    // The count is settled first, so in the middle of a run the list box knows every entry before
    // it answers.
    impl_->settle_list_count();
    const LRESULT selected = SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
    return selected == LB_ERR ? -1 : static_cast<int32_t>(selected);
}

std::string Win32Toolkit::list_text(int32_t index) const {
    const auto& entries = impl_->control(ControlId::列表框_记录).entries;
    // An index out of range gives an empty string here and -1 in list_value.
    return index < 0 || static_cast<size_t>(index) >= entries.size()
               ? std::string()
               : entries[static_cast<size_t>(index)].first;
}

int32_t Win32Toolkit::list_value(int32_t index) const {
    const auto& entries = impl_->control(ControlId::列表框_记录).entries;
    return index < 0 || static_cast<size_t>(index) >= entries.size()
               ? -1
               : entries[static_cast<size_t>(index)].second;
}

Point Win32Toolkit::list_entry_position(int32_t index) const {
    HWND hwnd = impl_->control(ControlId::列表框_记录).hwnd;
    impl_->settle_list_count();
    RECT entry{};
    if (hwnd == nullptr || index < 0 || index >= list_count() ||
        SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&entry)) == LB_ERR) {  // NOLINT
        // With no entry rectangle to use, the pointer's position is the answer.
        return pointer_position();
    }
    // The entry's bottom-left corner is turned into screen pixels, then into the forms' pixels
    // with the main window's scale.
    POINT corner{entry.left, entry.bottom};
    ClientToScreen(hwnd, &corner);
    return impl_->scale.to_logical(Point{corner.x, corner.y});
}

// ---- the date box ----

DateTime Win32Toolkit::date_value() const {
    const win32::Control& box = impl_->control(ControlId::日期框_到期时间);
    SYSTEMTIME day{};
    if (box.hwnd == nullptr ||
        SendMessageW(box.hwnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day)) !=  // NOLINT
            GDT_VALID) {
        // No box, or a box with no valid date, gives kMissingDateTime.
        return kMissingDateTime;
    }
    // The box shows only the day; the time of day comes from the fields that set_date_value stored
    // on the control.
    return datetime_from_parts({.year = day.wYear,
                                .month = day.wMonth,
                                .day = day.wDay,
                                .hour = box.hour,
                                .minute = box.minute,
                                .second = box.second});
}

void Win32Toolkit::set_date_value(DateTime value) {
    win32::Control& box = impl_->control(ControlId::日期框_到期时间);
    if (box.hwnd == nullptr) {
        return;
    }
    const DateParts parts = datetime_parts(value);
    constexpr int kFirstYear = 1753;  // the date picker's earliest (form_builder.cpp)
    // An earlier year leaves the box and the stored time as they were.
    if (parts.year < kFirstYear) {
        return;
    }
    SYSTEMTIME day{};
    day.wYear = static_cast<WORD>(parts.year);
    day.wMonth = static_cast<WORD>(parts.month);
    day.wDay = static_cast<WORD>(parts.day);
    // A date the box cannot show leaves its value as it was.
    if (SendMessageW(box.hwnd, DTM_SETSYSTEMTIME, GDT_VALID,
                     reinterpret_cast<LPARAM>(&day)) == 0) {  // NOLINT
        return;
    }
    // The time is stored only after the box has taken the date, so the date and the time stay in
    // step.
    box.hour = parts.hour;
    box.minute = parts.minute;
    box.second = parts.second;
}

}  // namespace velunor
