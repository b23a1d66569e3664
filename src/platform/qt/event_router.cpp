#include "platform/qt/event_router.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QVariant>

#include "platform/qt/form_builder.h"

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

EventRouter::EventRouter(PressHandler pressed) : pressed_(std::move(pressed)) {}

EventRouter::~EventRouter() {
    close();
}

void EventRouter::post(std::function<void()> task) {
    std::lock_guard lock(post_mutex_);
    if (!open_ || !task) {
        return;
    }
    queue_on(this, std::move(task));
}

void EventRouter::close() {
    std::lock_guard lock(post_mutex_);
    open_ = false;
}

bool EventRouter::event(QEvent* event) {
    if (event->type() == kTaskEvent) {
        static_cast<const TaskEvent*>(event)->run();
        return true;
    }
    return QObject::event(event);
}

bool EventRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return QObject::eventFilter(watched, event);
    }
    const QVariant property = watched->property(kControlProperty);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!property.isValid() ||
        (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)) {
        return QObject::eventFilter(watched, event);
    }
    const auto id = static_cast<ControlId>(property.toInt());
    const MouseButton button =
        mouse->button() == Qt::LeftButton ? MouseButton::left : MouseButton::right;
    pressed_(id, button);
    // A right press on the list box does not select the entry under the pointer: the list's
    // menu works on the entry selected before.
    if (id == ControlId::列表框_记录) {
        return button == MouseButton::right;
    }
    // Labels and group boxes ignore presses, and Qt would hand the press on to the control
    // beneath: it is reported once, for the control that was pressed.
    return qobject_cast<QLabel*>(watched) != nullptr ||
           qobject_cast<QGroupBox*>(watched) != nullptr;
}

}  // namespace velunor::qt
