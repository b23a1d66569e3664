// The popup menus, built from their forms, and the notification-area icon.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

  private:
    std::array<std::unique_ptr<QMenu>, 3> menus_{};
    std::array<QAction*, kMenuEntryCount> actions_{};
    std::array<bool, kMenuEntryCount> entry_visible_{};
};

// What a tray activation means to the program; none for the activations it ignores.
std::optional<TrayEvent> tray_event(QSystemTrayIcon::ActivationReason reason);

class Tray {
  public:
    // Docks the icon once the window's first frame is on the screen (finding the notification
    // area and docking there take round trips that would otherwise hold up the panel), or after
    // a limit. An image that cannot be read gives no icon: the program runs on without it.
    void create(QWidget* window, std::span<const unsigned char> ico_file, const std::string& tip,
                QObject* context, std::function<void(TrayEvent)> activated);
    void remove() { icon_.reset(); }

  private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace velunor::qt
