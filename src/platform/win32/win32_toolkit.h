// The toolkit on the Win32 API. What this backend does, and in which file:
//  - windows and controls built from the form table (platform/forms.h), their fonts: form_builder
//  - each control operation: toolkit_controls; drawing the labels, tabs and list entries the
//    windows draw themselves: painting
//  - modal windows, deferred destruction, nested loops (the lifecycle shared with the Qt
//    backend), message boxes, menus, the tray icon, posted tasks: win32_toolkit, menus, tray,
//    task_router
//  - the windows' messages turned into events, the edit window's keys: window_procs
//  - constant alpha, colour key, click-through: transparency
//  - sizes in the screen's DPI: scale; UTF-8 and UTF-16: wide_text
#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace velunor {

class Win32Toolkit final : public Toolkit {
  public:
    Win32Toolkit();
    ~Win32Toolkit() override;
    Win32Toolkit(const Win32Toolkit&) = delete;
    Win32Toolkit& operator=(const Win32Toolkit&) = delete;

    // Creates the main window with its controls, reports it created (before it is ever shown),
    // shows it, and runs the message loop until the main window has been destroyed. The end of
    // the session destroys the main window the same way. Returns the exit status.
    int run_main_window();

    void set_event_handler(EventHandler* handler) override;
    void set_caption(WindowId window, const std::string& caption) override;
    Rect window_geometry(WindowId window) const override;
    void set_window_geometry(WindowId window, const Rect& rect) override;
    void set_window_background(WindowId window, Rgb colour) override;
    void open_modal(WindowId window) override;
    void destroy_window(WindowId window) override;
    void apply_window_transparency(WindowId window, const Transparency& transparency) override;
    void set_text(ControlId control, const std::string& text) override;
    std::string text(ControlId control) const override;
    void set_visible(ControlId control, bool visible) override;
    Rect geometry(ControlId control) const override;
    void set_geometry(ControlId control, const Rect& rect) override;
    void set_enabled(ControlId control, bool enabled) override;
    void set_text_colour(ControlId control, Rgb colour) override;
    void set_background(ControlId control, Rgb colour) override;
    void set_gradient(ControlId control, Rgb first, Rgb second, Rgb third) override;
    void list_clear() override;
    void list_add(const std::string& text, int32_t value) override;
    int32_t list_count() const override;
    int32_t list_selected() const override;
    std::string list_text(int32_t index) const override;
    int32_t list_value(int32_t index) const override;
    Point list_entry_position(int32_t index) const override;
    DateTime date_value() const override;
    void set_date_value(DateTime value) override;
    Rect primary_screen_geometry() const override;
    Point pointer_position() const override;
    bool message_box(const std::string& text, const std::string& caption,
                     MessageButtons buttons) override;
    void set_menu_entry_visible(MenuEntryId entry, bool visible) override;
    void popup_menu(MenuId menu, Point at) override;
    void create_tray_icon(std::span<const unsigned char> ico_file, const std::string& tip) override;
    void post(std::function<void()> task) override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace velunor
