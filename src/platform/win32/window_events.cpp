// The windows' messages turned into the toolkit's events: presses on the controls the main
// window draws, the list box's presses and context key, buttons, the tray icon, the end of the
// session. The keys of the edit window are keyboard.cpp's.

#include <windows.h>

#include <commctrl.h>
#include <windowsx.h>

#include <iterator>
#include <string_view>

#include "platform/win32/painting.h"
#include "platform/win32/toolkit_impl.h"

namespace velunor {

namespace {

using Impl = Win32Toolkit::Impl;

Impl* impl_of(DWORD_PTR data) {
    return reinterpret_cast<Impl*>(data);  // NOLINT(performance-no-int-to-ptr)
}

// The list box handles a message that may select another entry; a screen reader hears of it.
LRESULT selecting(Impl& d, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const std::optional<size_t> before = win32::list_selection(hwnd);
    const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
    d.announce_list_selection(before);
    return result;
}

// The list box reports its presses; the left button selects the entry first.
LRESULT CALLBACK list_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                UINT_PTR /*id*/, DWORD_PTR data) {
    Impl& d = *impl_of(data);
    switch (message) {
        case WM_LBUTTONDOWN: {
            const LRESULT result = selecting(d, hwnd, message, wparam, lparam);
            d.report([](EventHandler& h) {
                h.on_mouse_press(ControlId::列表框_记录, MouseButton::left);
            });
            return result;
        }
        case WM_KEYDOWN:  // the arrows and page keys
        case WM_CHAR:     // a typed letter
            return selecting(d, hwnd, message, wparam, lparam);
        case WM_SETFOCUS: {
            // The focus comes to the list box: a screen reader reads the selected entry.
            const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
            if (const std::optional<size_t> selected = win32::list_selection(hwnd)) {
                NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT,
                               static_cast<LONG>(*selected) + 1);
            }
            return result;
        }
        case WM_GETOBJECT:
            // The list box holds no texts: its client area answers with the entries.
            if (static_cast<LONG>(lparam) == OBJID_CLIENT) {
                return win32::answer_object_query(wparam, d.list_accessible());
            }
            break;
        case WM_RBUTTONDOWN:
            d.report([](EventHandler& h) {
                h.on_mouse_press(ControlId::列表框_记录, MouseButton::right);
            });
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, &list_procedure, win32::kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

// Paints through a bitmap, so that the window never shows a half-drawn state. The bitmap covers
// only the part to repaint (a clock's changed digits at a tick): the window is drawn into it
// from that part's corner, which gives the same pixels as drawing the whole window.
void paint(Impl& d, WindowId id, HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    const RECT& r = ps.rcPaint;
    if (r.right <= r.left || r.bottom <= r.top) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right - r.left, r.bottom - r.top);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetWindowOrgEx(memory, r.left, r.top, nullptr);
    win32::paint_window(memory, client, d.backgrounds[Impl::index(id)], id, d.controls,
                        d.scale_of(id));
    if (id == WindowId::main && GetFocus() == hwnd) {
        // The focus is on the tab strip: the panel itself, shown on the shown page's tab.
        if (const std::optional<ControlId> tab = d.selected_tab()) {
            const Rect t = d.scale_of(id).to_device(win32::rect_in_window(d.controls, *tab));
            const RECT focus{t.left + 1, t.top + 1, t.left + t.width - 1, t.top + t.height - 1};
            DrawFocusRect(memory, &focus);
        }
    }
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(hwnd, &ps);
}

// A message box's own procedure, ahead of the system's: Esc, its close button and Alt+F4 end
// it with Cancel. The system answers OK for a box that has OK alone, which would tell the
// caller that OK was chosen.
LRESULT CALLBACK box_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                               UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    if (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL)) {
        EndDialog(hwnd, IDCANCEL);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, &box_procedure, win32::kSubclassId);
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK win32::message_box_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        auto* hwnd = reinterpret_cast<HWND>(wparam);  // NOLINT(performance-no-int-to-ptr)
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
        if (std::wstring_view(name) == L"#32770") {
            SetWindowSubclass(hwnd, &box_procedure, win32::kSubclassId, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void Win32Toolkit::Impl::subclass_controls(WindowId id) {
    for (const ControlForm& form : form::kControls) {
        HWND hwnd = control(form.id).hwnd;
        if (window_of(form.id) != id || hwnd == nullptr) {
            continue;
        }
        const auto data = reinterpret_cast<DWORD_PTR>(this);  // NOLINT
        if (form.kind == ControlKind::list_box) {
            SetWindowSubclass(hwnd, &list_procedure, win32::kSubclassId, data);
        } else if (form.kind == ControlKind::edit_short_int) {
            SetWindowSubclass(hwnd, &win32::short_int_procedure, win32::kSubclassId, data);
        } else if (form.kind == ControlKind::edit_note) {
            SetWindowSubclass(hwnd, &win32::note_procedure, win32::kSubclassId, data);
        }
    }
}

// A press on a control the window draws: the topmost shown one under the pointer.
void Win32Toolkit::Impl::press_at(WindowId id, LPARAM lparam, MouseButton button) {
    const Point p = scale_of(id).to_logical(Point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    for (auto it = std::rbegin(form::kControls); it != std::rend(form::kControls); ++it) {
        if (window_of(it->id) != id || !win32::drawn_by_window(*it) ||
            !win32::shown(controls, it->id)) {
            continue;
        }
        const Rect r = win32::rect_in_window(controls, it->id);
        if (p.x >= r.left && p.x < r.left + r.width && p.y >= r.top && p.y < r.top + r.height) {
            report([id = it->id, button](EventHandler& h) { h.on_mouse_press(id, button); });
            return;
        }
    }
}

LRESULT Win32Toolkit::Impl::handle_command(WindowId id, WPARAM wparam, LPARAM lparam) {
    const int identifier = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (id == WindowId::edit && lparam == 0 && (identifier == IDOK || identifier == IDCANCEL)) {
        press_dialog_key(identifier == IDOK ? DialogKey::enter : DialogKey::escape);
        return 0;
    }
    const std::optional<ControlId> from = win32::control_of_identifier(identifier);
    if (!from || !control(*from).exists()) {
        return 0;
    }
    const ControlKind kind = control(*from).form->kind;
    if (kind == ControlKind::button && code == BN_CLICKED) {
        report([id = *from](EventHandler& h) { h.on_button_click(id); });
    } else if (kind == ControlKind::edit_short_int && code == EN_KILLFOCUS) {
        tidy_short_int_box(*from);
    }
    return 0;
}

void Win32Toolkit::Impl::end_session() {
    lifecycle.request_end();
    if (lifecycle.nesting() == 0) {
        lifecycle.run_deferred();
        return;
    }
    // A message box, a menu or the edit window is open further up the stack, and their loops
    // would end only after this message has returned, when the process may already be gone:
    // the windows go now. Open message boxes and menus are cancelled; the handlers waiting on
    // them find the controls gone, which every toolkit call takes as a no-op.
    lifecycle.end_now();
}

LRESULT Win32Toolkit::Impl::handle(WindowId id, HWND hwnd, UINT message, WPARAM wparam,
                                   LPARAM lparam) {
    if (message == taskbar_created && id == WindowId::main) {
        // The taskbar came back (Explorer restarted): the icon goes into its new area.
        if (tray.add_again()) {
            report([](EventHandler& h) { h.on_tray_shown(true); });
        }
        return 0;
    }
    switch (message) {
        case WM_PAINT:
            paint(*this, id, hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT draws the background
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:  // the second press of a double click
            press_at(id, lparam, MouseButton::left);
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            press_at(id, lparam, MouseButton::right);
            return 0;
        case WM_CTLCOLORSTATIC: {
            // Labels and group boxes stand on the window's background.
            const std::optional<ControlId> c =
                win32::control_of(controls, reinterpret_cast<HWND>(lparam));  // NOLINT
            if (!c) {
                break;
            }
            const win32::Control& shown = control(*c);
            if (!win32::on_window_background(*shown.form)) {
                break;
            }
            auto* dc = reinterpret_cast<HDC>(wparam);  // NOLINT(performance-no-int-to-ptr)
            SetBkMode(dc, TRANSPARENT);
            if (const std::optional<Rgb> colour = shown.text_colour) {
                SetTextColor(dc, win32::to_colorref(*colour));
            }
            SetDCBrushColor(dc, win32::to_colorref(backgrounds[index(id)]));
            return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));  // NOLINT
        }
        case WM_CTLCOLORLISTBOX: {
            const win32::Control& list = control(ControlId::列表框_记录);
            if (list.brush != nullptr) {
                return reinterpret_cast<LRESULT>(list.brush);  // NOLINT
            }
            break;
        }
        case WM_MEASUREITEM: {
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);  // NOLINT
            item->itemHeight = static_cast<UINT>(scale.to_device(form::kListEntryHeight));
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);  // NOLINT
            if (item->hwndItem == control(ControlId::列表框_记录).hwnd) {
                win32::draw_list_entry(*item, control(ControlId::列表框_记录));
                return TRUE;
            }
            break;
        }
        case WM_COMMAND:
            return handle_command(id, wparam, lparam);
        case WM_CONTEXTMENU:
            // From the keyboard (Menu key, Shift+F10) the position is -1, -1; the panel itself
            // has the focus when its tab strip has it.
            if (reinterpret_cast<HWND>(wparam) == control(ControlId::列表框_记录).hwnd &&  // NOLINT
                lparam == -1) {
                report([](EventHandler& h) { h.on_context_key(ControlId::列表框_记录); });
            } else if (reinterpret_cast<HWND>(wparam) == hwnd && lparam == -1 &&  // NOLINT
                       id == WindowId::main) {
                if (const std::optional<ControlId> tab = selected_tab()) {
                    report([tab = *tab](EventHandler& h) { h.on_context_key(tab); });
                }
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (id == WindowId::main) {
                InvalidateRect(hwnd, nullptr, FALSE);  // the tab strip's focus mark
                if (message == WM_SETFOCUS) {
                    announce_tab_focus();
                }
            }
            break;
        case win32::kTrayMessage:
            if (const std::optional<TrayEvent> event = win32::tray_event_of(LOWORD(lparam))) {
                report([event = *event](EventHandler& h) { h.on_tray_event(event); });
            }
            return 0;
        case WM_DPICHANGED:
            // The window's monitor has another DPI now (or it moved to one that has).
            rescale(id, LOWORD(wparam), reinterpret_cast<const RECT*>(lparam));  // NOLINT
            return 0;
        case WM_DISPLAYCHANGE:
            if (id == WindowId::main) {
                report([](EventHandler& h) { h.on_screen_changed(); });
            }
            break;
        case WM_CLOSE:
            // The window goes only through the toolkit, so that its destroying event runs first.
            // Another program (taskkill) or the system sends it, the more so while a message
            // box waits: the lifecycle's rule says what a close request ends.
            lifecycle.request_close(id);
            return 0;
        case WM_GETOBJECT:
            // The main window draws its labels and tabs: its client area answers for them; and
            // each window's client area tells its kind (a dialog, the edit window) and caption.
            if (static_cast<LONG>(lparam) == OBJID_CLIENT) {
                return win32::answer_object_query(wparam, window_accessible(id));
            }
            break;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The session ends: the lists are saved as on every other way out, before this
            // message returns (the process may end at any moment after it).
            if (wparam != FALSE && id == WindowId::main) {
                end_session();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);  // NOLINT
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));  // NOLINT
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    auto* d = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (d != nullptr) {
        for (const WindowId id : {WindowId::main, WindowId::edit}) {
            if (d->window(id) == hwnd) {
                return d->handle(id, hwnd, message, wparam, lparam);
            }
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace velunor
