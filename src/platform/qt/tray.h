// The notification-area icon: shown in whichever area the desktop offers (tray_host), its
// activations turned into tray events.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/qt/tray_host.h"
#include "platform/toolkit.h"

namespace velunor::qt {

// What a tray activation means to the program; none for the activations it ignores.
std::optional<TrayEvent> tray_event(QSystemTrayIcon::ActivationReason reason);

class Tray {
  public:
    struct Reports {
        std::function<void(TrayEvent)> activated;
        // The icon came into a notification area (true) or its area went away (false).
        std::function<void(bool)> shown;
    };

    // Looks for a notification area once the window's first frame is on the screen (finding it
    // and docking there take round trips that would otherwise hold up the panel), or after a
    // limit, and then again whenever the session bus or the X server tells of an area coming or
    // going: the icon goes into an area as soon as one appears, also long after start, and
    // again when an area comes back. On a D-Bus host the icon carries
    // `menu` as its context menu, which the host shows itself; an XEmbed tray reports a right
    // click as TrayEvent::context_menu instead. An image that cannot be read gives no icon: the
    // program runs on without it.
    void create(QWidget* window, std::span<const unsigned char> ico_file, const std::string& tip,
                QMenu* menu, QObject* context, Reports reports);
    void remove();

  private:
    enum class Kind { status_notifier, xembed };
    void look();
    void show_icon();

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<TrayHostWatch> watch_;
    bool watch_wanted_ = false;  // from create() until remove()
    QIcon image_;
    QString tip_;
    QPointer<QMenu> menu_;
    QObject* context_ = nullptr;
    Reports reports_;
    // Qt picks an icon's kind once, for the whole run, when the first icon is made: a D-Bus one
    // when a host is registered then, else XEmbed. The icon can be shown only where that kind
    // of area is.
    std::optional<Kind> kind_;
    bool shown_ = false;
};

}  // namespace velunor::qt
