// A display for the Qt toolkit's tests, the one toolkit of the test process, and a way to run
// the main window the way the program does.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_toolkit.h"

namespace velunor::testing {

// The toolkit, created on first use on the display that the test environment provides.
QtToolkit& toolkit();

// Records every event as a line of text and runs the hook given for it, if any.
class RecordingHandler final : public EventHandler {
  public:
    std::vector<std::string> log;
    std::function<void(WindowId)> created;
    std::function<void(WindowId)> destroying;
    std::function<void(ControlId, MouseButton)> pressed;
    std::function<void(ControlId)> clicked;
    std::function<void(MenuEntryId)> menu_entry;
    std::function<void(TrayEvent)> tray;

    void on_window_created(WindowId window) override;
    void on_window_destroying(WindowId window) override;
    void on_tray_event(TrayEvent event) override;
    void on_mouse_press(ControlId control, MouseButton button) override;
    void on_button_click(ControlId control) override;
    void on_menu_entry(MenuEntryId entry) override;
};

std::string name(WindowId window);
std::string name(ControlId control);

// What the program does when its main window has been created: caption, key-coloured
// background, top-right placement, tab colours, transparency, a list of `items` entries
// ("项目1", ...) sized 35 × n + 25, and clock texts.
void set_up_like_the_program(Toolkit& tk, int items);

enum class Ending {
    after_body,  // the main window is destroyed when the body returns
    by_itself,   // something the body started ends the run
};

// Runs the main window with the handler: the program's set-up when it is created, then `body`
// once the loop runs. A watchdog ends a run that hangs. Returns run_main_window's result.
int run_main(RecordingHandler& handler, int items, const std::function<void()>& body,
             Ending ending = Ending::after_body);

// The widget behind a control or window, or nullptr.
QWidget* widget_of(ControlId control);
QWidget* window_of_widget(WindowId window);
// Runs events until the condition holds or the time is up; true when it holds.
bool wait_until(const std::function<bool()>& condition, int milliseconds = 3000);
// The window as drawn, whatever its shape, with the controls that something else shows.
QImage render_unmasked(QWidget* window);
// The window's bounding shape as the X server holds it, in the window's coordinates; empty
// when the window has no shape (shows whole).
QRegion server_shape(QWidget* window);
// The window's input shape as the X server holds it: the pixels where a click reaches it.
QRegion server_input_shape(QWidget* window);
// The bits per pixel of the window's native window (32: it has an alpha channel); 0 without one.
int server_depth(QWidget* window);

// A window of the clock's characters, standing in for the clock label where no compositor runs.
struct ClockWindow {
    unsigned int id = 0;
    QRect geometry;  // on the screen
    bool viewable = false;
    QRegion shape;     // in its own coordinates
    int stacking = 0;  // its place among the root window's children, bottom first
};
// The windows of that name among the root window's children, bottom first: by default the
// clock's characters; "velunor-clock-backdrop" names the plain window beneath them.
std::vector<ClockWindow> clock_windows(const std::string& name = "velunor-clock");

// What the screen shows of the window: its bounding shape and the clock's windows' shapes, in
// the window's coordinates.
QRegion shown_shape(QWidget* window);

}  // namespace velunor::testing
