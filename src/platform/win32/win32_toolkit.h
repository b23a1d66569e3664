// The toolkit on the Win32 API. The contract it carries out (platform/toolkit.h), duty by duty,
// and the file of win32/ where each lives; the rules above the backend are platform/'s.
//  - windows and controls made from the form table (platform/forms.h), their fonts from the
//    forms' face lists: form_builder; each control's state and child window: controls
//  - caption, window geometry and background, the modal edit window, bringing a window to the
//    front, message boxes, the primary screen, the pointer: win32_toolkit
//  - deferred destruction and nested loops: win32_toolkit (tear_down) over
//    platform/window_lifecycle
//  - text, visibility, geometry, enabled, colours and gradient of a control; the list box; the
//    date box: toolkit_controls; the labels, tabs and list entries the windows draw: painting
//  - popup menus and their rows (platform/menu_rows): menus
//  - the program's icon on every window: form_builder (the window class's); the tray icon and
//    its events: tray
//  - transparency (alpha, colour key, click-through): transparency
//  - accessible names, the selected tab: accessibility, client_accessible
//  - tasks posted from any thread: task_router
//  - events: presses on controls, button clicks, the context-menu keys, screen changes, the end
//    of the session: window_events; Enter, Esc, Tab, the page keys and the short-integer boxes'
//    input (platform/input_rules): keyboard
// Win32 only: sizes in each monitor's DPI (scale), system DLLs loaded at first use
// (system_library), UTF-8 and UTF-16 (wide_text).
#pragma once

#include <memory>

#include "platform/toolkit_overrides.h"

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

    VELUNOR_TOOLKIT_OVERRIDES

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace velunor
