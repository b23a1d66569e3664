// The toolkit on Qt 6 Widgets (X11). The contract it carries out (platform/toolkit.h), duty by
// duty, and the file of qt/ where each lives; the rules above the backend are platform/'s.
//  - windows and controls made from the form table (platform/forms.h), their fonts from the
//    forms' face lists: form_builder; each kind of control's widget: controls, control_adapters
//  - caption, window geometry and background, the modal edit window, bringing a window to the
//    front, message boxes, the primary screen, the pointer: qt_toolkit
//  - deferred destruction and nested loops: qt_toolkit (tear_down) over platform/window_lifecycle
//  - text, visibility, geometry, enabled, colours and gradient of a control; the list box; the
//    date box: toolkit_controls
//  - popup menus and their rows (platform/menu_rows): menus
//  - the program's icon on every window: qt_toolkit; the tray icon and its events: tray; which
//  notification areas the desktop offers: tray_host
//  - transparency (alpha, colour key, click-through): transparency; shaped where no compositing
//    manager runs: colour_key, shared_shape_bitmap; translucent where one does:
//    translucent_window; which one runs, followed as it changes: compositor_watch over
//    selection_watch (which tray_host uses too)
//  - accessible names, the selected tab: accessibility
//  - tasks posted from any thread: task_router
//  - events: presses on controls: window_events; button clicks: qt_toolkit; Enter, Esc, Tab, the
//    page keys and the context-menu keys (platform/input_rules): keyboard; the short-integer boxes'
//    input: controls; screen changes: screen_watch; the end of the session and SIGTERM, SIGINT,
//    SIGHUP: qt_toolkit, signal_wake
// Qt only: the X display chosen before the application starts (display_choice), the first
// frame on the screen (first_frame), fontconfig loaded beside the application (fontconfig_warm_up),
// the tray icon's image (ico_image).
#pragma once

#include <memory>

#include "platform/toolkit_overrides.h"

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

    VELUNOR_TOOLKIT_OVERRIDES

    // A control's own visibility flag: a control inside a hidden group box keeps what it was told.
    bool is_visible(ControlId control) const;
    int primary_screen_width() const;
    int primary_screen_height() const;
    // Runs what is queued for the window thread now.
    void process_pending_events();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velunor
