// The popup menus, built from their forms, and the notification-area icon.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/qt/tray_host.h"
#include "platform/toolkit.h"

namespace velunor::qt {

class Menus {
  public:
    Menus() { entry_visible_.fill(true); }

    // Builds the three menus from their forms; an entry hidden before keeps hidden.
    void build();
    // Closes any menu that is open and lets the menus go.
    void clear();
    void close_all();
    // From the next popup on.
    void set_entry_visible(MenuEntryId entry, bool visible);
    // Null before build() and after clear().
    QMenu* menu(MenuId id) const { return menus_[static_cast<size_t>(id)].get(); }
    // The entry that an action of these menus stands for.
    static MenuEntryId entry_of(const QAction& action);
    // True while popup_menu runs a menu: its choice comes back from there. A choice made while
    // it is false came through another way (a D-Bus tray host showing the tray menu).
    bool popup_running = false;

  private:
    std::array<std::unique_ptr<QMenu>, 3> menus_{};
    std::array<QAction*, kMenuEntryCount> actions_{};
    std::array<bool, kMenuEntryCount> entry_visible_{};
};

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
