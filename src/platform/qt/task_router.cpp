#include "platform/qt/task_router.h"

#include <QCoreApplication>
#include <QEvent>

namespace velunor::qt {

namespace {

// A task for the window thread, carried as an event.
constexpr auto kTaskEvent = static_cast<QEvent::Type>(QEvent::User + 1);

class TaskEvent final : public QEvent {
  public:
    explicit TaskEvent(std::function<void()> task) : QEvent(kTaskEvent), task_(std::move(task)) {}
    void run() const { task_(); }

  private:
    std::function<void()> task_;
};

}  // namespace

void queue_on(QObject* receiver, std::function<void()> task) {
    // Qt deletes the event once it has been delivered.
    QCoreApplication::postEvent(receiver, new TaskEvent(std::move(task)));
}

TaskRouter::~TaskRouter() {
    close();
}

void TaskRouter::post(std::function<void()> task) {
    std::lock_guard lock(post_mutex_);
    if (!open_ || !task) {
        return;
    }
    queue_on(this, std::move(task));
}

void TaskRouter::close() {
    std::lock_guard lock(post_mutex_);
    open_ = false;
}

bool TaskRouter::event(QEvent* event) {
    if (event->type() == kTaskEvent) {
        static_cast<const TaskEvent*>(event)->run();
        return true;
    }
    return QObject::event(event);
}

}  // namespace velunor::qt
