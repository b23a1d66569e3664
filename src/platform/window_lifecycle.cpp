/*
 * Carries out window destruction requests later, in an order set by the nested event loops. A
 * request marks the window's pending flag and queues at most one run_deferred task on the host.
 * run_deferred destroys the edit window only at or above its modal loop's level, and the main
 * window only after the edit window is gone and no nested loop runs. leave_nested queues the task
 * again while anything is still pending, so a destruction a loop blocked happens as that loop
 * unwinds.
 */
#include "platform/window_lifecycle.h"

namespace velunor {

void WindowLifecycle::request_destroy(WindowId id) {
    if (!host_.window_exists(id)) {
        return;
    }
    pending_[index(id)] = true;
    queue_deferred();
}

void WindowLifecycle::request_end() {
    end_requested_ = true;
    request_destroy(WindowId::main);
}

void WindowLifecycle::request_close(WindowId id) {
    // A second close of the main window, or one while a message box waits, escalates to
    // request_end.
    if (id == WindowId::main && (boxes_ > 0 || pending_[index(WindowId::main)])) {
        request_end();
    } else {
        request_destroy(id);
    }
}

void WindowLifecycle::destroy_now(WindowId id) {
    // The flag is cleared even when the window is already gone, so the request is not retried.
    pending_[index(id)] = false;
    if (!host_.window_exists(id)) {
        return;
    }
    if (EventHandler* handler = host_.event_handler()) {
        handler->on_window_destroying(id);
    }
    host_.tear_down(id);
}

void WindowLifecycle::end_now() {
    end_requested_ = true;
    host_.close_popups();
    destroy_now(WindowId::edit);
    destroy_now(WindowId::main);
}

void WindowLifecycle::leave_nested() {
    --nesting_;
    if (pending_[0] || pending_[1]) {
        queue_deferred();
    }
}

void WindowLifecycle::enter_edit_loop() {
    enter_nested();
    // Entered from the main loop, nesting_ is 1, so the edit window goes only when no message box
    // opened from its loop is still running.
    edit_depth_ = nesting_;
}

void WindowLifecycle::leave_edit_loop() {
    edit_depth_ = -1;
    leave_nested();
}

void WindowLifecycle::queue_deferred() {
    if (deferred_queued_) {
        return;
    }
    deferred_queued_ = true;
    host_.queue([this] { run_deferred(); });
}

void WindowLifecycle::run_deferred() {
    // Cleared first, so a request made during this run queues a new task.
    deferred_queued_ = false;
    bool& main = pending_[index(WindowId::main)];
    bool& edit = pending_[index(WindowId::edit)];
    if (main) {
        // Ending the program: the edit window goes first, and message boxes and menus still
        // open are closed as the user's Cancel.
        if (host_.window_exists(WindowId::edit)) {
            edit = true;
        }
        host_.close_popups();
    }
    if (edit) {
        if (!host_.window_exists(WindowId::edit)) {
            edit = false;
        } else if (nesting_ <= edit_depth_) {
            destroy_now(WindowId::edit);
        }
    }
    // Otherwise main stays pending until leave_nested queues another run.
    if (main && !host_.window_exists(WindowId::edit) && nesting_ == 0) {
        destroy_now(WindowId::main);
    }
    // Whatever still waits runs when the nested loop in the way ends (leave_nested).
}

}  // namespace velunor
