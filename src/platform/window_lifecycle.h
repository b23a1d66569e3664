// When the windows go: the order of deferred destruction among nested event loops. Plain C++
// without a toolkit, shared by both backends, so that the ordering can be tested without a display.
//
// A window's destruction is requested from a handler and carried out later, once no handler of
// a deeper loop is running: the edit window goes at the level of its own modal loop, the main
// window only from the main loop, after the edit window. Ending the program closes message boxes
// and menus still open (as the user's Cancel), so that the handlers waiting on them finish
// before the main window's destruction saves.
#pragma once

#include <array>
#include <functional>

#include "platform/toolkit.h"

namespace velunor {

class WindowLifecycle {
  public:
    // What the lifecycle asks of the toolkit.
    class Host {
      public:
        virtual bool window_exists(WindowId id) const = 0;
        // Where the window's about-to-be-destroyed event goes; null: nowhere.
        virtual EventHandler* event_handler() const = 0;
        // Takes the window and its controls away now, once the program has been told. For the
        // main window the tray icon and any open menu go first: they stayed while the program
        // saved its lists.
        virtual void tear_down(WindowId id) = 0;
        // Closes the open message boxes and menus as if the user had cancelled them.
        virtual void close_popups() = 0;
        // Runs the task on the window thread once the running handler has returned.
        virtual void queue(std::function<void()> task) = 0;

      protected:
        ~Host() = default;
    };

    explicit WindowLifecycle(Host& host) : host_(host) {}

    // Asks for the window to go; ignored when it does not exist.
    void request_destroy(WindowId id);
    bool destroy_pending(WindowId id) const { return pending_[index(id)]; }
    // The system asks the program to end (a termination signal, the end of the session): the
    // main window goes as on request_destroy, and nobody is asked anything from now on, not even
    // by the handlers of its destruction, so that nothing waits for an answer that will not come.
    void request_end();
    // Someone outside the program asks a window to close: the window manager, another program
    // (taskkill sends WM_CLOSE to each of the program's windows), the system. The first one for
    // the main window ends the program as its own 退出 does (request_destroy: a failed save is
    // still told). One that comes while the program is already ending (the main window asked to
    // go) or while a message box waits for an answer (the box of a failed exit save, or a
    // question the end makes moot) ends it as request_end does: the box is cancelled and nobody
    // is asked anything more, so that no further box keeps the process alive. A close request
    // for the edit window is request_destroy.
    void request_close(WindowId id);
    // request_end or end_now came: message boxes are not shown (their answer is Cancel).
    bool end_requested() const { return end_requested_; }
    // A new main window starts with nothing requested.
    void reset() {
        pending_ = {};
        end_requested_ = false;
    }
    // The main window is going or gone: no more events reach the handlers.
    bool shutting_down() const {
        return pending_[index(WindowId::main)] || !host_.window_exists(WindowId::main);
    }

    // A nested event loop (a message box, a menu, processing pending events) starts or ends.
    void enter_nested() { ++nesting_; }
    void leave_nested();
    // A message box's loop starts or ends: a nested loop that waits for the user's answer.
    void enter_message_box() {
        ++boxes_;
        enter_nested();
    }
    void leave_message_box() {
        --boxes_;
        leave_nested();
    }
    // The edit window's modal loop starts or ends: its level is where it is destroyed.
    void enter_edit_loop();
    void leave_edit_loop();
    int nesting() const { return nesting_; }

    // Destroys what may go now; what must wait goes when the loop in its way ends.
    void run_deferred();

    // Destroys an existing window now, whatever was requested: it counts as not requested any
    // more, the program hears of it (on_window_destroying, its controls still there), then it
    // goes (Host::tear_down).
    void destroy_now(WindowId id);
    // The program ends at once (its event loop was ended from outside, or the session ends and
    // the process may go any moment): open message boxes and menus are cancelled, the edit
    // window goes, then the main window.
    void end_now();

  private:
    static size_t index(WindowId id) { return id == WindowId::main ? 0 : 1; }
    void queue_deferred();

    Host& host_;
    std::array<bool, 2> pending_{};
    int nesting_ = 0;
    int boxes_ = 0;  // message boxes open, among the nested loops
    int edit_depth_ = -1;
    bool deferred_queued_ = false;
    bool end_requested_ = false;
};

}  // namespace velunor
