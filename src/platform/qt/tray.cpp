/*
 * Puts the notification-area icon up once the window's first frame is shown (or after two
 * seconds), and keeps it in step with the areas the desktop offers. create stores the image, tip,
 * menu and reports, then starts a TrayHostWatch whose news calls look. look compares the hosts
 * present with whether the icon is shown, and makes or drops the icon. show_icon builds a fresh
 * icon whose activations pass through tray_event to reports.activated.
 */
#include "platform/qt/tray.h"

#include <QPixmap>
#include <chrono>

#include "platform/qt/controls.h"
#include "platform/qt/first_frame.h"
#include "platform/qt/ico_image.h"
#include "platform/qt/tray_host.h"

namespace velunor::qt {

// Middle clicks and other reasons give no event.
std::optional<TrayEvent> tray_event(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return TrayEvent::left_release;
        case QSystemTrayIcon::DoubleClick:
            return TrayEvent::double_click;
        case QSystemTrayIcon::Context:
            return TrayEvent::context_menu;
        default:
            return std::nullopt;
    }
}

void Tray::create(QWidget* window, std::span<const unsigned char> ico_file, const std::string& tip,
                  QMenu* menu, QObject* context, Reports reports) {
    // A second create before remove does nothing.
    if (window == nullptr || watch_wanted_) {
        return;
    }
    const QImage image = read_ico(ico_file);
    if (image.isNull()) {
        return;
    }
    image_ = QIcon(QPixmap::fromImage(image));
    tip_ = to_qstring(tip);
    menu_ = menu;
    context_ = context;
    reports_ = std::move(reports);
    watch_wanted_ = true;
    constexpr std::chrono::seconds kTrayLimit(2);
    QPointer<QWidget> owner = window;
    run_after_first_frame(
        window,
        [this, owner] {
            // Skips when the window has gone, remove has run, or a watch already exists.
            if (owner == nullptr || !watch_wanted_ || watch_ != nullptr) {
                return;
            }
            // Watching first: an area that comes while the first look runs is not missed.
            watch_ = std::make_unique<TrayHostWatch>([this] { look(); });
            look();
        },
        kTrayLimit);
}

void Tray::remove() {
    watch_wanted_ = false;
    watch_.reset();
    icon_.reset();
}

void Tray::look() {
    const TrayHosts hosts = current_tray_hosts();
    bool usable = hosts.any();
    // Once the kind is fixed, only an area of that kind counts: kind xembed with only a D-Bus host
    // gives false.
    if (kind_) {
        usable = *kind_ == Kind::status_notifier ? hosts.status_notifier : hosts.xembed;
    }
    // Only a change makes or drops the icon and calls shown, so repeated news stays quiet.
    if (usable == shown_) {
        return;
    }
    shown_ = usable;
    if (usable) {
        if (!kind_) {
            // With both hosts present, status_notifier is chosen.
            kind_ = hosts.status_notifier ? Kind::status_notifier : Kind::xembed;
        }
        show_icon();
    } else {
        icon_.reset();
    }
    if (reports_.shown) {
        reports_.shown(usable);
    }
}

void Tray::show_icon() {
    // A new icon each time an area appears: a D-Bus icon registers with the host when it is
    // made, and an XEmbed one docks.
    icon_ = std::make_unique<QSystemTrayIcon>(image_);
    icon_->setToolTip(tip_);
    // Without a menu set, an XEmbed right click arrives as Context and becomes
    // TrayEvent::context_menu.
    if (kind_ == Kind::status_notifier && menu_ != nullptr) {
        icon_->setContextMenu(menu_);
    }
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, context_,
                     [activated = reports_.activated](QSystemTrayIcon::ActivationReason reason) {
                         if (const std::optional<TrayEvent> event = tray_event(reason)) {
                             activated(*event);
                         }
                     });
    icon_->show();
}

}  // namespace velunor::qt
