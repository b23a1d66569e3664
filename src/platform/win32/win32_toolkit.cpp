#include "platform/win32/win32_toolkit.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_cells.h"
#include "platform/win32/form_builder.h"
#include "platform/win32/painting.h"
#include "platform/win32/system_library.h"
#include "platform/win32/toolkit_impl.h"
#include "platform/win32/transparency.h"
#include "platform/win32/wide_text.h"

namespace velunor {

namespace {

Rgb rgb_of(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// The primary monitor's DPI, where the panel stands: asked of the monitor itself where the
// system can tell it (Windows 8.1 on), else the system's.
int screen_dpi() {
    using MonitorDpi = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
    if (auto* const monitor_dpi =
            win32::system_function_as<MonitorDpi>(L"shcore.dll", "GetDpiForMonitor")) {
        UINT x = 0;
        UINT y = 0;
        constexpr int kEffectiveDpi = 0;
        const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (monitor_dpi(primary, kEffectiveDpi, &x, &y) == S_OK && x > 0) {
            return static_cast<int>(x);
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

}  // namespace

Win32Toolkit::Impl::Impl()
    : instance(GetModuleHandleW(nullptr)),
      scale(screen_dpi()),
      router(std::make_unique<win32::TaskRouter>(GetModuleHandleW(nullptr))),
      backgrounds{kWhite, rgb_of(GetSysColor(COLOR_BTNFACE))},
      taskbar_created(RegisterWindowMessageW(L"TaskbarCreated")) {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    win32::register_window_class(instance, &window_procedure);
}

Win32Toolkit::Impl::~Impl() {
    router->close();
    tray.remove();
    for (const WindowId id : {WindowId::edit, WindowId::main}) {
        if (HWND w = window(id)) {
            windows[index(id)] = nullptr;
            DestroyWindow(w);
        }
    }
    for (win32::Control& c : controls) {
        c.reset();
    }
}

Rect Win32Toolkit::Impl::device_screen() {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void Win32Toolkit::Impl::build(WindowId id) {
    const WindowForm& size = form::window(id);
    Rect place{0, 0, size.width, size.height};
    HWND owner = nullptr;
    if (id == WindowId::edit) {
        // The logic sizes it afterwards.
        place = form::centred(id, scale.to_logical(device_screen()));
        owner = window(WindowId::main);
        edit_scale = scale;  // made on the primary screen, where the panel is
    }
    HWND w = win32::create_window(id, instance, owner,
                                  scale_of(id).window_to_device(place, device_screen()), this);
    windows[index(id)] = w;
    if (w == nullptr) {
        return;
    }
    win32::build_controls(id, w, instance, scale_of(id), faces, controls);
    subclass_controls(id);
    name_controls(id);
}

Rect Win32Toolkit::Impl::window_rect(WindowId id) const {
    RECT r{};
    if (HWND w = window(id); w == nullptr || GetWindowRect(w, &r) == FALSE) {
        return {};
    }
    return scale_of(id).to_logical(Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
}

void Win32Toolkit::Impl::place_window(WindowId id, const Rect& rect) {
    if (HWND w = window(id)) {
        const Rect r = scale_of(id).window_to_device(rect, device_screen());
        SetWindowPos(w, nullptr, r.left, r.top, std::max(r.width, 0), std::max(r.height, 0),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Toolkit::Impl::rescale(WindowId id, int dpi, const RECT* suggested) {
    HWND w = window(id);
    if (w == nullptr || dpi <= 0 || dpi == scale_of(id).dpi()) {
        return;
    }
    const Rect place = window_rect(id);
    scale_of(id) = win32::Scale(dpi);
    for (const ControlForm& form : form::kControls) {
        win32::Control& c = control(form.id);
        if (window_of(form.id) != id || !c.exists()) {
            continue;
        }
        HFONT old = c.font;
        c.font = win32::make_font(form, scale_of(id), faces);
        if (c.hwnd != nullptr) {
            SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);  // NOLINT
            win32::place_control(controls, form.id, scale_of(id));
        }
        DeleteObject(old);
    }
    if (id == WindowId::main) {
        if (HWND list = control(ControlId::列表框_记录).hwnd) {
            SendMessageW(list, LB_SETITEMHEIGHT, 0, scale.to_device(form::kListEntryHeight));
        }
    }
    if (suggested != nullptr && id == WindowId::edit) {
        SetWindowPos(w, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        place_window(id, place);
    }
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    if (id == WindowId::main) {
        // The panel belongs at the screen's corner as it is at the new size.
        report([](EventHandler& h) { h.on_screen_changed(); });
    }
}

void Win32Toolkit::Impl::redraw(ControlId id) {
    const win32::Control& c = control(id);
    if (!c.exists()) {
        return;
    }
    HWND top = window(window_of(id));
    const Rect r = scale_of(window_of(id)).to_device(win32::rect_in_window(controls, id));
    const RECT area{r.left, r.top, r.left + r.width, r.top + r.height};
    if (c.hwnd == nullptr) {
        InvalidateRect(top, &area, FALSE);
    } else if (win32::on_window_background(*c.form)) {
        // These draw on the window's background: it goes first.
        RedrawWindow(top, &area, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    } else {
        InvalidateRect(c.hwnd, nullptr, TRUE);
    }
}

void Win32Toolkit::Impl::redraw_text(ControlId id, const std::string& before) {
    const win32::Control& c = control(id);
    HWND top = window(window_of(id));
    if (!c.exists() || c.text == before) {
        return;  // the same text draws the same pixels
    }
    if (top == nullptr || !win32::shown(controls, id)) {
        redraw(id);
        return;
    }
    const Rect r = scale_of(window_of(id)).to_device(win32::rect_in_window(controls, id));
    HDC dc = GetDC(top);
    const std::optional<win32::LabelLayout> was = win32::lay_out_label(dc, c, before, r.width);
    const std::optional<win32::LabelLayout> is = win32::lay_out_label(dc, c, c.text, r.width);
    ReleaseDC(top, dc);
    if (!was || !is) {
        redraw(id);
        return;
    }
    const TextRepaint repaint =
        text_repaint(was->cells, is->cells, std::max(was->overhang, is->overhang), r.width);
    if (repaint.whole) {
        redraw(id);
        return;
    }
    for (const CellSpan& span : repaint.spans) {
        const RECT area{r.left + span.left, r.top, r.left + span.right, r.top + r.height};
        InvalidateRect(top, &area, FALSE);
    }
}

bool Win32Toolkit::Impl::pump() {
    MSG msg{};
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        quit_code = got == 0 ? msg.wParam : 0;
        return false;
    }
    // The edit window's keys: Tab and Shift+Tab walk its inputs, Enter and Esc come as IDOK and
    // IDCANCEL (keyboard.cpp).
    if (HWND edit = window(WindowId::edit); edit != nullptr && IsDialogMessageW(edit, &msg)) {
        return true;
    }
    if (panel_key(msg)) {
        return true;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

void Win32Toolkit::Impl::tear_down(WindowId id) {
    HWND w = window(id);
    if (id == WindowId::main) {
        tray.remove();
        EndMenu();
        // A screen reader may hold the list's object longer: it answers no more.
        if (list_entries_accessible != nullptr) {
            win32::disconnect(list_entries_accessible);
            win32::as_accessible(list_entries_accessible)->Release();
            list_entries_accessible = nullptr;
        }
    } else if (HWND main = window(WindowId::main)) {
        // The main window takes input again before the edit window goes, so that it is the
        // one activated next.
        EnableWindow(main, TRUE);
    }
    forget_window_accessible(id);
    windows[index(id)] = nullptr;
    DestroyWindow(w);
    for (size_t i = 0; i < controls.size(); ++i) {
        if (window_of(static_cast<ControlId>(i)) == id) {
            controls[i].reset();
        }
    }
}

void Win32Toolkit::Impl::close_popups() {
    EndMenu();
    // Message boxes are dialogs of the thread: each is told Cancel.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
            if (std::wstring_view(name) == L"#32770") {
                PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
            }
            return TRUE;
        },
        0);
}

// ---------------------------------------------------------------------------------------------

Win32Toolkit::Win32Toolkit() : impl_(std::make_unique<Impl>()) {}

Win32Toolkit::~Win32Toolkit() = default;

int Win32Toolkit::run_main_window() {
    Impl& d = *impl_;
    if (d.window(WindowId::main) != nullptr) {
        return 0;
    }
    d.lifecycle.reset();
    d.build(WindowId::main);
    if (d.window(WindowId::main) == nullptr) {
        MessageBoxW(nullptr, L"无法创建窗口。", L"Velunor", MB_OK | MB_ICONERROR);
        return 1;
    }
    if (d.handler != nullptr) {
        d.handler->on_window_created(WindowId::main);
    }
    if (HWND main = d.window(WindowId::main);
        main != nullptr && !d.lifecycle.destroy_pending(WindowId::main)) {
        ShowWindow(main, SW_SHOWNORMAL);
        UpdateWindow(main);
    }
    while (d.window(WindowId::main) != nullptr && d.pump()) {
    }
    // The loop was ended from outside (a WM_QUIT): the window goes the same way as on every
    // other way out.
    if (d.window(WindowId::main) != nullptr) {
        d.lifecycle.end_now();
    }
    return 0;
}

void Win32Toolkit::set_event_handler(EventHandler* handler) {
    impl_->handler = handler;
}

void Win32Toolkit::set_caption(WindowId window, const std::string& caption) {
    if (HWND w = impl_->window(window)) {
        SetWindowTextW(w, win32::to_wide(caption).c_str());
    }
}

Rect Win32Toolkit::window_geometry(WindowId window) const {
    return impl_->window_rect(window);
}

void Win32Toolkit::set_window_geometry(WindowId window, const Rect& rect) {
    impl_->place_window(window, rect);
}

void Win32Toolkit::set_window_background(WindowId window, Rgb colour) {
    impl_->backgrounds[Impl::index(window)] = colour;
    if (HWND w = impl_->window(window)) {
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

void Win32Toolkit::open_modal(WindowId window) {
    Impl& d = *impl_;
    if (window != WindowId::edit || d.window(WindowId::edit) != nullptr ||
        d.lifecycle.shutting_down()) {
        return;
    }
    d.build(WindowId::edit);
    HWND edit = d.window(WindowId::edit);
    if (edit == nullptr) {
        return;
    }
    // Modal to the main window alone: the tray icon keeps working, so that "exit" from its menu
    // can end the program while the edit window is open.
    EnableWindow(d.window(WindowId::main), FALSE);
    d.lifecycle.enter_edit_loop();
    if (d.handler != nullptr) {
        d.handler->on_window_created(WindowId::edit);
    }
    bool quit = false;
    if (d.window(WindowId::edit) != nullptr) {
        if (!d.lifecycle.destroy_pending(WindowId::edit)) {
            ShowWindow(edit, SW_SHOWNORMAL);
            SetForegroundWindow(edit);
            if (HWND first = GetNextDlgTabItem(edit, nullptr, FALSE)) {
                SetFocus(first);
            }
        }
        while (d.window(WindowId::edit) != nullptr) {
            if (!d.pump()) {
                quit = true;
                break;
            }
        }
    }
    d.lifecycle.destroy_now(WindowId::edit);
    d.lifecycle.leave_edit_loop();
    if (quit) {
        // The quit is for the main loop.
        PostQuitMessage(static_cast<int>(d.quit_code));
    }
}

void Win32Toolkit::set_program_icon(std::span<const unsigned char> /*ico_file*/) {
    // The windows' class carries the executable's own icon (form_builder): every window shows
    // it already.
}

void Win32Toolkit::activate_window(WindowId window) {
    HWND w = impl_->window(window);
    if (w == nullptr) {
        return;
    }
    SetForegroundWindow(w);
    // The focus goes back into the window: to its first input when it is not in there.
    if (HWND focus = GetFocus(); focus == nullptr || !IsChild(w, focus)) {
        if (HWND first = GetNextDlgTabItem(w, nullptr, FALSE)) {
            SetFocus(first);
        }
    }
}

void Win32Toolkit::destroy_window(WindowId window) {
    impl_->lifecycle.request_destroy(window);
}

void Win32Toolkit::apply_window_transparency(WindowId window, const Transparency& transparency) {
    if (HWND w = impl_->window(window)) {
        win32::apply_transparency(w, transparency);
    }
}

Rect Win32Toolkit::primary_screen_geometry() const {
    return impl_->scale.to_logical(Impl::device_screen());
}

Point Win32Toolkit::pointer_position() const {
    POINT p{};
    GetCursorPos(&p);
    return impl_->scale.to_logical(Point{p.x, p.y});
}

bool Win32Toolkit::message_box(const std::string& text, const std::string& caption,
                               MessageButtons buttons) {
    Impl& d = *impl_;
    if (d.lifecycle.destroy_pending(WindowId::main) || d.lifecycle.end_requested()) {
        return false;  // the program is ending: nobody is asked anything more
    }
    // No owner, and task-modal: every window of the program takes no input meanwhile.
    const UINT type = MB_TASKMODAL | MB_SETFOREGROUND |
                      (buttons == MessageButtons::ok_cancel ? MB_OKCANCEL : MB_OK);
    d.lifecycle.enter_message_box();
    // Esc, the box's close button and Alt+F4 answer Cancel, with OK alone too (the hook's work).
    HHOOK hook = SetWindowsHookExW(WH_CBT, &win32::message_box_hook, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(nullptr, win32::to_control_text(text).c_str(),
                                   win32::to_wide(caption).c_str(), type);
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    d.lifecycle.leave_message_box();
    return answer == IDOK;
}

void Win32Toolkit::set_menu_entry_visible(MenuEntryId entry, bool visible) {
    impl_->menus.set_entry_visible(entry, visible);
}

void Win32Toolkit::popup_menu(MenuId menu, Point at, MenuOpening opening) {
    Impl& d = *impl_;
    HWND owner = d.window(WindowId::main);
    if (owner == nullptr || d.lifecycle.shutting_down()) {
        return;
    }
    const Point p = d.scale.to_device(at);
    d.lifecycle.enter_nested();
    const std::optional<MenuEntryId> chosen =
        d.menus.track(menu, POINT{p.x, p.y}, owner, opening == MenuOpening::keyboard);
    d.lifecycle.leave_nested();
    if (chosen) {
        // The entry's command runs after the menu has closed.
        d.queue([&d, entry = *chosen] {
            d.report([entry](EventHandler& h) { h.on_menu_entry(entry); });
        });
    }
}

void Win32Toolkit::create_tray_icon(std::span<const unsigned char> ico_file,
                                    const std::string& tip) {
    Impl& d = *impl_;
    // Added from the message loop, once the set-up has returned and the window is shown: the
    // tray's owner answers in its own time, which would delay the panel.
    d.queue([&d, icon = std::vector<unsigned char>(ico_file.begin(), ico_file.end()), tip] {
        if (d.tray.create(d.window(WindowId::main), icon, tip)) {
            d.report([](EventHandler& h) { h.on_tray_shown(true); });
        }
    });
}

void Win32Toolkit::post(std::function<void()> task) {
    impl_->router->post(std::move(task));
}

}  // namespace velunor
