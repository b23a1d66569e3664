/*
 * Builds the popup menus from their forms, keeping each entry's visibility in entry_visible_ so it
 * survives clear() and the next build(), and makes the notification-area icon. Tray::create reads
 * the icon image, then hands the making of the QSystemTrayIcon to a callback run through
 * run_after_first_frame. That callback maps each activation reason through tray_event and passes
 * only the known ones to the caller's handler.
 */
#include "platform/qt/menus_tray.h"

#include <QPixmap>
#include <chrono>

#include "platform/forms.h"
#include "platform/qt/controls.h"
#include "platform/qt/first_frame.h"
#include "platform/qt/ico_image.h"

namespace velunor::qt {

void Menus::build() {
    for (size_t m = 0; m < menus_.size(); ++m) {
        menus_[m] = std::make_unique<QMenu>();
        for (const MenuEntryForm& entry : form::menu(static_cast<MenuId>(m))) {
            QAction* action = menus_[m]->addAction(to_qstring(std::string(entry.text)));
            const auto index = static_cast<size_t>(entry.entry);
            action->setData(static_cast<int>(entry.entry));
            // entry_visible_ starts all true in the constructor, so only an entry hidden through
            // set_entry_visible before this build comes out hidden.
            action->setVisible(entry_visible_[index]);
            actions_[index] = action;
        }
    }
}

void Menus::clear() {
    menus_ = {};
    actions_ = {};
}

void Menus::close_all() {
    for (auto& menu : menus_) {
        if (menu != nullptr) {
            menu->close();
        }
    }
}

void Menus::set_entry_visible(MenuEntryId entry, bool visible) {
    const auto index = static_cast<size_t>(entry);
    // Recorded first so a later build() applies it; an action exists only between build() and
    // clear().
    entry_visible_[index] = visible;
    if (QAction* action = actions_[index]) {
        action->setVisible(visible);
    }
}

MenuEntryId Menus::entry_of(const QAction& action) {
    return static_cast<MenuEntryId>(action.data().toInt());
}

// Any other reason, such as a middle click, gives none and reaches no handler.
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
                  QObject* context, std::function<void(TrayEvent)> activated) {
    // No window or an unreadable image means no icon; the program runs on without it.
    if (window == nullptr) {
        return;
    }
    const QImage image = read_ico(ico_file);
    if (image.isNull()) {
        return;
    }
    constexpr std::chrono::seconds kTrayLimit(2);
    // The callback may run after the window is gone: the QPointer is null then.
    QPointer<QWidget> owner = window;
    run_after_first_frame(
        window,
        [this, owner, context, activated = std::move(activated),
         icon = QIcon(QPixmap::fromImage(image)), tip = to_qstring(tip)] {
            // A destroyed window, or an icon that already exists, ends the callback, so a second
            // call does not make a second icon.
            if (owner == nullptr || icon_ != nullptr) {
                return;
            }
            icon_ = std::make_unique<QSystemTrayIcon>(icon);
            icon_->setToolTip(tip);
            // With context as the receiver, the connection goes when context is destroyed, and the
            // handler then no longer runs.
            QObject::connect(icon_.get(), &QSystemTrayIcon::activated, context,
                             [activated](QSystemTrayIcon::ActivationReason reason) {
                                 if (const std::optional<TrayEvent> event = tray_event(reason)) {
                                     activated(*event);
                                 }
                             });
            icon_->show();
        },
        kTrayLimit);
}

}  // namespace velunor::qt
