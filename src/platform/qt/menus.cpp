/*
 * Builds the three popup menus from their forms, each action carrying its MenuEntryId as data so a
 * chosen action maps back to its entry. actions_ indexes the actions by entry so a visibility
 * change reaches a built menu at once, while rows_ keeps the visibility across clear() and the
 * next build().
 */
#include "platform/qt/menus.h"

#include "platform/forms.h"
#include "platform/qt/controls.h"

namespace velunor::qt {

void Menus::build() {
    for (size_t m = 0; m < menus_.size(); ++m) {
        menus_[m] = std::make_unique<QMenu>();
        for (const MenuEntryForm& entry : form::menu(static_cast<MenuId>(m))) {
            QAction* action = menus_[m]->addAction(to_qstring(std::string(entry.text)));
            const auto index = static_cast<size_t>(entry.entry);
            action->setData(static_cast<int>(entry.entry));
            action->setVisible(rows_.visible(entry.entry));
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
    rows_.set_visible(entry, visible);
    // Before build() or after clear() the slot is null, so only rows_ records the change.
    if (QAction* action = actions_[static_cast<size_t>(entry)]) {
        action->setVisible(visible);
    }
}

MenuEntryId Menus::entry_of(const QAction& action) {
    return static_cast<MenuEntryId>(action.data().toInt());
}

}  // namespace velunor::qt
