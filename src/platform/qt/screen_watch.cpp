/*
 * Finds the primary screen's rectangle and reports changes to it. primary_screen_rect asks the X
 * server for its RandR monitors when an XCB connection and RandR are there, and falls back to Qt's
 * primary screen otherwise. ScreenWatch takes change news from three sources: Qt's
 * primaryScreenChanged, the current primary screen's geometryChanged, and RandR events seen by its
 * native event filter. All three go through queue_report, whose flag turns a burst of news into
 * one call of `changed` queued to the context.
 */
#include "platform/qt/screen_watch.h"

#include <xcb/randr.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "platform/qt/task_router.h"
#include "platform/qt/x_connection.h"

namespace velunor::qt {

namespace {

// An empty QRect when Qt has no primary screen; primary_screen_rect's callers then get that empty
// rect.
QRect qt_primary_rect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? QRect() : screen->geometry();
}

// The root of the first screen in the connection's setup, or XCB_NONE when the setup lists none.
xcb_window_t default_root(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen == nullptr ? XCB_NONE : screen->root;
}

}  // namespace

QRect primary_screen_rect() {
    xcb_connection_t* connection = x_connection();
    if (connection == nullptr) {
        return qt_primary_rect();
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    const xcb_window_t root = default_root(connection);
    if (randr == nullptr || randr->present == 0 || root == XCB_NONE) {
        return qt_primary_rect();
    }
    // Monitors need RandR 1.5; Qt asks for the version it uses when it connects.
    const ReplyPtr<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    // The request asks for active monitors only (the 1). A failed request gives a null reply, and
    // Qt's rect is used then.
    if (!monitors) {
        return qt_primary_rect();
    }
    // The first monitor listed, kept in case none is marked primary. Monitors (0,0,1920,1080) and
    // a primary (1920,0,2560,1440) give the second; with no primary flag on either, the first.
    QRect first;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& monitor = *it.data;
        const QRect rect(monitor.x, monitor.y, monitor.width, monitor.height);
        if (monitor.primary != 0) {
            return rect;
        }
        // isNull holds only for a zero width and height, so a zero-sized monitor is passed over
        // and the next one is kept.
        if (first.isNull()) {
            first = rect;
        }
    }
    return first.isNull() ? qt_primary_rect() : first;
}

ScreenWatch::ScreenWatch(QObject* context, std::function<void()> changed)
    : context_(context), changed_(std::move(changed)) {
    primary_changed_ = QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context,
                                        [this](QScreen* screen) {
                                            // The geometry connection moves to the new screen
                                            // before the report is queued, so the new screen's
                                            // later resizes are seen too.
                                            watch(screen);
                                            queue_report();
                                        });
    watch(QGuiApplication::primaryScreen());
    // Qt has already asked the server for RandR's news of the root window; the watch only
    // looks at it as it passes.
    if (xcb_connection_t* connection = x_connection()) {
        const xcb_query_extension_reply_t* randr =
            xcb_get_extension_data(connection, &xcb_randr_id);
        if (randr != nullptr && randr->present != 0) {
            // This stays -1 when off X or without RandR, and the destructor then knows no filter
            // was installed.
            randr_first_event_ = randr->first_event;
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
}

ScreenWatch::~ScreenWatch() {
    if (randr_first_event_ >= 0 && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    // Both lambdas capture `this`; disconnecting keeps them from running after the watch is gone.
    QObject::disconnect(primary_changed_);
    QObject::disconnect(geometry_changed_);
}

bool ScreenWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr* result) {
    (void)result;
    if (type != "xcb_generic_event_t") {
        return false;
    }
    // The high bit marks events sent by another client and is masked off. Extension events are
    // numbered from first_event: with first_event 89, a screen change is 89 and an RRNotify is 90.
    const int kind = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
    if (kind == randr_first_event_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
        kind == randr_first_event_ + XCB_RANDR_NOTIFY) {
        queue_report();
    }
    return false;  // Qt takes the news in as well
}

void ScreenWatch::watch(QScreen* screen) {
    // At most one geometry connection exists at a time; a null screen leaves none.
    QObject::disconnect(geometry_changed_);
    if (screen != nullptr) {
        geometry_changed_ = QObject::connect(screen, &QScreen::geometryChanged, context_,
                                             [this] { queue_report(); });
    }
}

void ScreenWatch::queue_report() {
    // Any further news before the queued task runs is folded into that one report.
    if (report_queued_) {
        return;
    }
    report_queued_ = true;
    queue_on(context_, [this] {
        // Cleared before `changed_` runs, so news arriving during the callback queues a fresh
        // report.
        report_queued_ = false;
        changed_();
    });
}

}  // namespace velunor::qt
