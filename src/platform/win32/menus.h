// The popup menus, made from their forms each time one pops up, with the entries that are
// shown at that moment.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/menu_rows.h"

namespace velunor::win32 {

class Menus {
  public:
    void set_entry_visible(MenuEntryId entry, bool visible) { rows_.set_visible(entry, visible); }
    // Shows the menu at the screen point (in the screen's pixels) for `owner` and waits until it
    // closes; the entry chosen, if any. With `first_active` it opens with its first entry active.
    std::optional<MenuEntryId> track(MenuId menu, POINT at, HWND owner, bool first_active) const;

  private:
    MenuRows rows_;
};

}  // namespace velunor::win32
