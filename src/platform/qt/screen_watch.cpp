#include "platform/qt/screen_watch.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/qt/task_router.h"

namespace velunor::qt {

ScreenWatch::ScreenWatch(QObject* context, std::function<void()> changed)
    : context_(context), changed_(std::move(changed)) {
    primary_changed_ = QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context,
                                        [this](QScreen* screen) {
                                            watch(screen);
                                            queue_report();
                                        });
    watch(QGuiApplication::primaryScreen());
}

ScreenWatch::~ScreenWatch() {
    QObject::disconnect(primary_changed_);
    QObject::disconnect(geometry_changed_);
}

void ScreenWatch::watch(QScreen* screen) {
    QObject::disconnect(geometry_changed_);
    if (screen != nullptr) {
        geometry_changed_ = QObject::connect(screen, &QScreen::geometryChanged, context_,
                                             [this] { queue_report(); });
    }
}

void ScreenWatch::queue_report() {
    if (report_queued_) {
        return;
    }
    report_queued_ = true;
    queue_on(context_, [this] {
        report_queued_ = false;
        changed_();
    });
}

}  // namespace velunor::qt
