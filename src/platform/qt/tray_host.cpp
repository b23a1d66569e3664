#include "platform/qt/tray_host.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

// Xlib's macros (None, Bool, Status) clash with Qt's names: it comes after every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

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

Display* x_display() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->display();
}

// The selection an XEmbed tray manager of the display's default screen owns.
Atom tray_selection(Display* display) {
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    return XInternAtom(display, selection.c_str(), False);
}

bool xembed_tray() {
    Display* display = x_display();
    return display != nullptr && XGetSelectionOwner(display, tray_selection(display)) != 0;
}

// The XFixes news of the tray selection, picked out of the events Qt reads from the X server.
class SelectionWatch final : public QAbstractNativeEventFilter {
  public:
    explicit SelectionWatch(QTimer& soon) : soon_(soon) {
        display_ = x_display();
        int error_base = 0;
        if (display_ == nullptr || XFixesQueryExtension(display_, &event_base_, &error_base) == 0) {
            display_ = nullptr;
            return;
        }
        selection_ = tray_selection(display_);
        select(XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
               XFixesSelectionClientCloseNotifyMask);
        qGuiApp->installNativeEventFilter(this);
    }
    ~SelectionWatch() override {
        if (display_ != nullptr && qGuiApp != nullptr) {
            qGuiApp->removeNativeEventFilter(this);
            select(0);
        }
    }
    SelectionWatch(const SelectionWatch&) = delete;
    SelectionWatch& operator=(const SelectionWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        constexpr uint8_t kSentByClient = 0x80;
        if ((event->response_type & ~kSentByClient) != event_base_ + XFixesSelectionNotify) {
            return false;
        }
        // An XFixes selection notify event on the wire: type, subtype, sequence number (2
        // bytes), window, owner, then the selection's atom at byte 12.
        constexpr size_t kSelectionAt = 12;
        uint32_t selection = 0;
        std::memcpy(&selection, static_cast<const char*>(message) + kSelectionAt, sizeof selection);
        if (selection == selection_) {
            soon_.start();
        }
        return false;  // Qt's own clipboard reads the same kind of event
    }

  private:
    void select(unsigned long mask) {
        XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), selection_, mask);
        XFlush(display_);
    }

    QTimer& soon_;
    Display* display_ = nullptr;
    int event_base_ = 0;
    Atom selection_ = 0;
};

}  // namespace

TrayHosts current_tray_hosts() {
    return {.status_notifier = status_notifier_host(), .xembed = xembed_tray()};
}

struct TrayHostWatch::Impl {
    explicit Impl(std::function<void()> changed) : selection(soon) {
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
