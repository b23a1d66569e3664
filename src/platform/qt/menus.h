// The popup menus, built from their forms, with the rows that show (platform/menu_rows.h).
#pragma once

#include <QMenu>
#include <array>
#include <memory>

#include "platform/menu_rows.h"

namespace velunor::qt {

class Menus {
  public:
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
    MenuRows rows_;
};

}  // namespace velunor::qt
