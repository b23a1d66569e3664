// Follows the primary screen: its size and place, and which screen is the primary one.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <functional>

class QScreen;

namespace velunor::qt {

// The primary screen's place and size on the whole screen. On X it is asked of the server (the
// RandR extension's primary monitor, else its first), which is the truth right after a change;
// Qt's own picture of the screens can lag behind it or, when the server's news of a change comes
// in a burst, miss the change altogether. Elsewhere, or when the server cannot tell, Qt's.
QRect primary_screen_rect();

class ScreenWatch final : public QAbstractNativeEventFilter {
  public:
    // `changed` runs on the context's thread, once for a burst of changes (a new primary screen
    // often changes size too), after Qt has taken in all of them. The news comes from Qt and, on
    // X, from the server's RandR events themselves.
    ScreenWatch(QObject* context, std::function<void()> changed);
    ~ScreenWatch() override;
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    void watch(QScreen* screen);
    void queue_report();

    QObject* context_;
    std::function<void()> changed_;
    QMetaObject::Connection primary_changed_;
    QMetaObject::Connection geometry_changed_;
    bool report_queued_ = false;
    int randr_first_event_ = -1;  // none: off X or without RandR
};

}  // namespace velunor::qt
