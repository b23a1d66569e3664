#include "platform/qt/tray_host.h"

#include "platform/qt/selection_watch.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QString>
#include <QTimer>
#include <string>

namespace velunor::qt {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

bool status_notifier_host() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(kWatcher)) {
        return false;
    }
    // The watcher runs, but an item shows only once a host has registered with it.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    constexpr int kTimeoutMs = 500;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// The selection an XEmbed tray manager of the display's default screen owns.
constexpr const char* kTraySelection = "_NET_SYSTEM_TRAY_S";

}  // namespace

TrayHosts current_tray_hosts() {
    return {.status_notifier = status_notifier_host(), .xembed = selection_owned(kTraySelection)};
}

struct TrayHostWatch::Impl {
    explicit Impl(std::function<void()> changed)
        : selection(kTraySelection, [this] { soon.start(); }) {
        soon.setSingleShot(true);
        soon.setInterval(0);
        QObject::connect(&soon, &QTimer::timeout, &soon, std::move(changed));
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        watcher_name = std::make_unique<QDBusServiceWatcher>(
            kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watcher_name.get(), &QDBusServiceWatcher::serviceOwnerChanged, &soon,
                         qOverload<>(&QTimer::start));
        // From any sender: the watcher's owner may change during the run.
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            bus.connect(QString(), kWatcherPath, kWatcher, QString::fromLatin1(signal), &soon,
                        SLOT(start()));
        }
    }

    // Several pieces of news in one turn of the event loop make one call of `changed`.
    QTimer soon;
    SelectionWatch selection;
    std::unique_ptr<QDBusServiceWatcher> watcher_name;
};

TrayHostWatch::TrayHostWatch(std::function<void()> changed)
    : impl_(std::make_unique<Impl>(std::move(changed))) {}

TrayHostWatch::~TrayHostWatch() = default;

}  // namespace velunor::qt
