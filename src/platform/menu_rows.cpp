/*
 * Filters a menu's run of form entries by the visibility flags, keeping the form's order.
 */
#include "platform/menu_rows.h"

namespace velunor {

std::vector<MenuEntryForm> MenuRows::shown(MenuId menu) const {
    std::vector<MenuEntryForm> rows;
    for (const MenuEntryForm& entry : form::menu(menu)) {
        if (visible(entry.entry)) {
            rows.push_back(entry);
        }
    }
    return rows;
}

}  // namespace velunor
