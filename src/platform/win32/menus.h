// The popup menus, made from their forms each time one pops up, with the entries that are
// shown at that moment.
#pragma once

#include <windows.h>

#include <array>
#include <optional>

#include "platform/toolkit.h"

namespace velunor::win32 {

class Menus {
  public:
    Menus() { visible_.fill(true); }
    void set_entry_visible(MenuEntryId entry, bool visible) {
        visible_[static_cast<size_t>(entry)] = visible;
    }
    // Shows the menu at the screen point (in the screen's pixels) for `owner` and waits until it
    // closes; the entry chosen, if any.
    std::optional<MenuEntryId> track(MenuId menu, POINT at, HWND owner) const;

  private:
    std::array<bool, kMenuEntryCount> visible_{};
};

}  // namespace velunor::win32
