// Follows the primary screen: its size and place, and which screen is the primary one.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

class QScreen;

namespace velunor::qt {

class ScreenWatch {
  public:
    // `changed` runs on the context's thread, once for a burst of changes (a new primary screen
    // often changes size too), after Qt has taken in all of them.
    ScreenWatch(QObject* context, std::function<void()> changed);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

  private:
    void watch(QScreen* screen);
    void queue_report();

    QObject* context_;
    std::function<void()> changed_;
    QMetaObject::Connection primary_changed_;
    QMetaObject::Connection geometry_changed_;
    bool report_queued_ = false;
};

}  // namespace velunor::qt
