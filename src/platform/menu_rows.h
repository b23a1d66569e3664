// Which entries of the popup menus show: every entry until the program hides it. Each toolkit
// keeps one of these and shows a menu's rows as it answers.
#pragma once

#include <array>
#include <vector>

#include "platform/forms.h"

namespace velunor {

class MenuRows {
  public:
    MenuRows() { visible_.fill(true); }

    // From the next popup on.
    void set_visible(MenuEntryId entry, bool visible) { visible_[index(entry)] = visible; }
    bool visible(MenuEntryId entry) const { return visible_[index(entry)]; }
    // The menu's entries that show now, in the menu's order.
    std::vector<MenuEntryForm> shown(MenuId menu) const;

  private:
    static size_t index(MenuEntryId entry) { return static_cast<size_t>(entry); }
    std::array<bool, kMenuEntryCount> visible_{};
};

}  // namespace velunor
