// What the toolkit contract's table needs of a backend: a few verbs, each implemented once per
// backend (fake_driver.cpp, qt_driver.cpp, win32_driver.cpp), so that every row of the table
// (contract_test.cpp) is written once and run on every toolkit.
//
// A row runs on a thread of its own while the toolkit's loop runs on the window thread, as the
// program's: ui() hands work to the window thread and waits for it, and whatever input the
// driver gives goes through the toolkit's own loop before the next ui() returns. On the fake,
// which has no loop, ui() runs the work at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace velunor::testing {

// Keys a user presses, on the control that has the keyboard focus.
enum class Key {
    tab,
    shift_tab,
    enter,
    escape,
    down,
    up,
    left,
    right,
    menu,
    shift_f10,
    ctrl_tab,
    ctrl_shift_tab,
    ctrl_page_down,
    ctrl_page_up,
};

// How a user answers a message box.
enum class BoxAction { ok_button, cancel_button, enter, escape, close };

// What a message box showed, read from the box itself.
struct BoxSeen {
    bool shown = false;
    std::string text;  // line breaks as "\n"
    std::string caption;
    std::vector<std::string> buttons;  // their texts, in order
    bool owned = true;                 // has an owner window
    bool blocks_main = false;          // the main window takes no input meanwhile
};

// What a popup menu showed.
struct MenuSeen {
    bool shown = false;
    std::vector<std::string> rows;      // the texts of the rows shown, in order
    Point at;                           // its top-left corner, in screen pixels
    std::optional<std::string> active;  // the row active when it opened, before any key
};

// What a screen reader is told a control is.
enum class Role {
    static_text,
    page_tab,
    list,
    editable_text,
    date,
    push_button,
    grouping,
    frame,   // a program's window
    dialog,  // a window over it
    other,
};

struct AccessibleInfo {
    std::string name;
    Role role = Role::other;
};

// What one backend cannot show, for a row to skip with the reason.
enum class Lack {
    keyboard,       // no keyboard focus or keys
    input_rules,    // boxes keep whatever is typed
    screen_change,  // the primary screen cannot change size here
    pixels,         // nothing is drawn
    alpha,          // no compositor blends the window
    accessibility,  // no accessibility service to ask
    tray_host,      // no notification area can be started
};

class ContractDriver {
  public:
    virtual ~ContractDriver() = default;
    ContractDriver() = default;
    ContractDriver(const ContractDriver&) = delete;
    ContractDriver& operator=(const ContractDriver&) = delete;

    // "fake", "qt" or "win32".
    virtual std::string backend() const = 0;
    // Why this backend cannot show what the row needs; nullopt when it can.
    virtual std::optional<std::string> lacks(Lack what) const = 0;
    virtual Toolkit& toolkit() = 0;

    // Runs the main window with the handler (its created event sets the window up), then `row`
    // on a thread of its own once the loop runs. The main window goes when the row has
    // returned, unless it has gone already.
    virtual void run(EventHandler& handler, const std::function<void()>& row) = 0;
    // Runs the work on the window thread and waits for it, then for the input queued so far.
    virtual void ui(const std::function<void()>& work) = 0;
    // Opens the edit window (open_modal, on the window thread); `inside` runs on the row's thread
    // while it is open, and the user closes the window if it is still open then; `returned` runs
    // on the window thread as soon as open_modal has returned. Returns after that.
    virtual void in_edit_window(const std::function<void()>& inside,
                                const std::function<void()>& returned) = 0;
    // Runs `opens` on the window thread, which opens a message box, and answers the box.
    virtual BoxSeen answer_box(BoxAction action, const std::function<void()>& opens) = 0;
    // Runs `opens`, which pops up a menu, and chooses the row of `entry` (nullopt: dismisses).
    virtual MenuSeen answer_menu(std::optional<MenuEntryId> entry,
                                 const std::function<void()>& opens) = 0;

    // The user, on the window thread's behalf (call these from the row's thread). The focus on
    // the panel's tab strip is on the tab of the page shown.
    virtual void focus(ControlId control) = 0;
    virtual std::optional<ControlId> focused() = 0;
    virtual void type(const std::string& text) = 0;  // characters, into the focused control
    virtual void press(Key key) = 0;
    virtual void click(ControlId button) = 0;
    virtual void click_entry(int32_t index) = 0;  // a left click on a list entry

    // What the system holds.
    virtual AccessibleInfo accessible(ControlId control) = 0;
    // What a screen reader announces when the window opens: its kind and name.
    virtual AccessibleInfo accessible(WindowId window) = 0;
    // The primary screen's work area (without panels and task bars), in screen pixels.
    virtual Rect work_area() = 0;
    // Changes the primary screen's size as a user would.
    virtual void change_screen(int width, int height) = 0;
    // The window's place and size as the window system has it.
    virtual Rect placed(WindowId window) = 0;
    // Whether the pixel at the point inside the window is shown, and whether a click on it
    // reaches the window (not what lies beneath).
    virtual bool pixel_shown(WindowId window, Point at) = 0;
    // The window's opacity as the window system is told it, out of 255.
    virtual int alpha(WindowId window) = 0;
};

// The driver of the backend this test program is built for.
std::unique_ptr<ContractDriver> make_driver();

}  // namespace velunor::testing
