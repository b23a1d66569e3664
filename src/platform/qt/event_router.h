// Where the window thread's work arrives: tasks posted from any thread, and mouse presses on the
// named controls before the controls themselves act on them.
#pragma once

#include <QObject>
#include <functional>
#include <mutex>

#include "platform/toolkit.h"

namespace velunor::qt {

// Runs the task in the receiver's thread once its event loop gets to it; callable from any
// thread. The task keeps its place among the other events queued for that thread.
void queue_on(QObject* receiver, std::function<void()> task);

class EventRouter final : public QObject {
  public:
    using PressHandler = std::function<void(ControlId, MouseButton)>;
    explicit EventRouter(PressHandler pressed);
    ~EventRouter() override;
    EventRouter(const EventRouter&) = delete;
    EventRouter& operator=(const EventRouter&) = delete;

    // Runs the task on the window thread, in order; callable from any thread. Dropped once the
    // router is closed.
    void post(std::function<void()> task);
    // No task is queued from now on.
    void close();
    // Reports the presses on a control widget (one that carries kControlProperty).
    void watch(QObject* control) { control->installEventFilter(this); }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    PressHandler pressed_;
    std::mutex post_mutex_;
    bool open_ = true;
};

}  // namespace velunor::qt
