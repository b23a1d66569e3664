// The toolkit on Qt 6 Widgets. What this backend does, and in which file:
//  - windows and controls built from the form table (platform/forms.h): form_builder
//  - each control kind's operations, chosen when the control is built: control_adapters
//  - modal windows, deferred destruction, nested loops: qt_toolkit, with the order of
//    destruction from platform/window_lifecycle (plain C++, shared with the Win32 backend)
//  - popup menus and the notification-area icon: menus_tray; which notification areas the
//    desktop offers (D-Bus, XEmbed): tray_host
//  - Tab order, Enter and Esc, the context-menu keys: keyboard; screen readers: accessibility
//  - the X display the program runs on, chosen before the application starts: display_choice
//  - constant alpha, colour key, click-through: transparency, colour_key
//  - following the primary screen: screen_watch
//  - tasks posted from any thread, presses on controls: event_router; SIGTERM/INT/HUP: signal_wake
#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace velunor {

class QtToolkit final : public Toolkit {
  public:
    // Starts the Qt application; argc and argv must outlive the toolkit.
    QtToolkit(int& argc, char** argv);
    ~QtToolkit() override;
    QtToolkit(const QtToolkit&) = delete;
    QtToolkit& operator=(const QtToolkit&) = delete;

    // Creates the main window with its controls, reports it created (before it is ever shown),
    // shows it, and runs the event loop until the main window has been destroyed. SIGTERM,
    // SIGINT, SIGHUP and the end of the desktop session destroy the main window the same way
    // (its about-to-be-destroyed event runs on the window thread). Returns the exit status.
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
    // A control's own visibility flag: a control inside a hidden group box keeps what it was told.
    bool is_visible(ControlId control) const;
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
    int primary_screen_width() const;
    int primary_screen_height() const;
    Rect primary_screen_geometry() const override;
    Point pointer_position() const override;
    bool message_box(const std::string& text, const std::string& caption,
                     MessageButtons buttons) override;
    void set_menu_entry_visible(MenuEntryId entry, bool visible) override;
    void popup_menu(MenuId menu, Point at) override;
    void create_tray_icon(std::span<const unsigned char> ico_file, const std::string& tip) override;
    void set_accessible_name(WindowId window, const std::string& name) override;
    void set_accessible_name(ControlId control, const std::string& name) override;
    void set_selected(ControlId tab, bool selected) override;
    void post(std::function<void()> task) override;
    // Runs what is queued for the window thread now.
    void process_pending_events();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velunor
