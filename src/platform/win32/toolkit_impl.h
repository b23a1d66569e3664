// The inside of Win32Toolkit, shared by its source files: the backend's parts held together.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "platform/input_rules.h"
#include "platform/win32/accessibility.h"
#include "platform/win32/controls.h"
#include "platform/win32/form_builder.h"
#include "platform/win32/menus.h"
#include "platform/win32/scale.h"
#include "platform/win32/task_router.h"
#include "platform/win32/tray.h"
#include "platform/win32/win32_toolkit.h"
#include "platform/window_lifecycle.h"

namespace velunor {

struct Win32Toolkit::Impl final : WindowLifecycle::Host {
    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static size_t index(WindowId id) { return id == WindowId::main ? 0 : 1; }
    HWND window(WindowId id) const { return windows[index(id)]; }
    win32::Control& control(ControlId id) { return win32::at(controls, id); }
    const win32::Control& control(ControlId id) const { return win32::at(controls, id); }

    void build(WindowId id);
    // A window's place in the forms' pixels, and placing it there.
    Rect window_rect(WindowId id) const;
    void place_window(WindowId id, const Rect& rect);
    // The DPI of the window's monitor changed: its sizes and fonts follow it. The window takes
    // the system's suggested rectangle when there is one (the edit window, dragged across
    // monitors, stays under the pointer); the main window places itself.
    void rescale(WindowId id, int dpi, const RECT* suggested);
    // Each window follows its own monitor's DPI.
    win32::Scale& scale_of(WindowId id) { return id == WindowId::main ? scale : edit_scale; }
    const win32::Scale& scale_of(WindowId id) const {
        return id == WindowId::main ? scale : edit_scale;
    }
    // Redraws the control where it stands now.
    void redraw(ControlId id);
    // A control its window draws has a new text, `before` the old one: redraws the cells of the
    // label whose character changed, or the whole control when its characters moved.
    void redraw_text(ControlId id, const std::string& before);
    // The primary screen in the screen's pixels.
    static Rect device_screen();
    // Takes one message and handles it; false once the loop is asked to quit (the exit code
    // kept in quit_code).
    bool pump();
    // Reports an event to the handler unless the program is ending.
    template <typename Report>
    void report(Report report_to) {
        if (handler != nullptr && !lifecycle.shutting_down()) {
            report_to(*handler);
        }
    }
    // A window's messages (window_events.cpp).
    LRESULT handle(WindowId id, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_command(WindowId id, WPARAM wparam, LPARAM lparam);
    // Enter or Esc in the edit window (keyboard.cpp).
    void press_dialog_key(DialogKey key);
    // A key of the panel that moves between its pages or between the tab strip and the list:
    // handled, true; else false (keyboard.cpp).
    bool panel_key(const MSG& msg);
    // The shown page's tab, where the tab strip's focus shows.
    std::optional<ControlId> selected_tab() const;
    // A short-integer box has lost the focus: its text is tidied (keyboard.cpp).
    void tidy_short_int_box(ControlId id);
    void press_at(WindowId id, LPARAM lparam, MouseButton button);
    void subclass_controls(WindowId id);
    // The list box learns how many entries the control holds (after a run of list_add).
    void settle_list_count();
    // The session ends: the main window goes (and the lists are saved) before this returns.
    void end_session();

    // ---- WindowLifecycle::Host ----
    bool window_exists(WindowId id) const override { return window(id) != nullptr; }
    EventHandler* event_handler() const override { return handler; }
    void tear_down(WindowId id) override;
    void close_popups() override;
    void queue(std::function<void()> task) override { router->post(std::move(task)); }

    // What a window's client area shows a screen reader: the window's kind and caption, and its
    // children; made at the first query, forgotten when the window goes.
    IAccessible* window_accessible(WindowId id);
    void forget_window_accessible(WindowId id);
    // What the list box's client area shows a screen reader, its entries; made at the first
    // query.
    IAccessible* list_accessible();
    // Tells a screen reader that the focus is on the shown page's tab, if the panel has it.
    void announce_tab_focus();
    // Tells a screen reader that the list box's selected entry is another now.
    void announce_list_selection(std::optional<size_t> before);
    // Names the child windows of the window after their forms.
    void name_controls(WindowId id);

    HINSTANCE instance = nullptr;
    win32::Annotations annotations;  // sets up COM before any window exists
    std::array<win32::ClientAccessible*, 2> window_accessibles{};  // by index()
    win32::ClientAccessible* list_entries_accessible = nullptr;
    win32::Scale scale;       // the main window's, the primary screen's
    win32::Scale edit_scale;  // the edit window's monitor's
    EventHandler* handler = nullptr;
    WindowLifecycle lifecycle{*this};
    std::unique_ptr<win32::TaskRouter> router;
    std::array<HWND, 2> windows{};
    std::array<Rgb, 2> backgrounds{};
    win32::Controls controls{};
    win32::FontFaces faces;
    win32::Menus menus;
    win32::TrayIcon tray;
    UINT taskbar_created = 0;
    bool list_redraw_off = false;
    bool list_count_stale = false;  // entries added that the list box does not count yet
    WPARAM quit_code = 0;
};

// The top-level windows' procedure (window_events.cpp).
LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

namespace win32 {

// The subclass procedures' identifier on the controls' windows.
inline constexpr UINT_PTR kSubclassId = 1;
// A short-integer box's typing: it drops what the box does not take (keyboard.cpp).
LRESULT CALLBACK short_int_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR id, DWORD_PTR data);
// The note box's keys: Tab, Shift+Tab and Esc are the window's, as in the other inputs
// (keyboard.cpp).
LRESULT CALLBACK note_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                DWORD_PTR data);
// Set on the window thread while a message box is open: Esc and closing the box count as
// Cancel, also where the system would answer OK for a box with OK alone (window_events.cpp).
LRESULT CALLBACK message_box_hook(int code, WPARAM wparam, LPARAM lparam);

}  // namespace win32

}  // namespace velunor
