#include "platform/win32/menus.h"

#include "platform/forms.h"
#include "platform/win32/wide_text.h"

namespace velunor::win32 {

std::optional<MenuEntryId> Menus::track(MenuId menu, POINT at, HWND owner,
                                        bool first_active) const {
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr) {
        return std::nullopt;
    }
    for (const MenuEntryForm& row : rows_.shown(menu)) {
        // Command 0 means that nothing was chosen: entries count from 1.
        AppendMenuW(popup, MF_STRING, static_cast<size_t>(row.entry) + 1,
                    to_wide(row.text).c_str());
    }
    // The menu closes when the user clicks elsewhere only if its owner is the foreground
    // window; the message after it lets the owner's queue see the menu's end.
    SetForegroundWindow(owner);
    if (first_active) {
        // A Down key waiting in the queue when the menu's loop starts makes its first entry
        // the active one, as a menu opened from the keyboard is.
        PostMessageW(owner, WM_KEYDOWN, VK_DOWN, 0);
    }
    // The menu's top-left corner goes at the point (TPM_LEFTALIGN and TPM_TOPALIGN, both 0).
    const auto command = static_cast<UINT>(TrackPopupMenu(
        popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
    PostMessageW(owner, WM_NULL, 0, 0);
    DestroyMenu(popup);
    if (command == 0 || command > static_cast<UINT>(kMenuEntryCount)) {
        return std::nullopt;
    }
    return static_cast<MenuEntryId>(command - 1);
}

}  // namespace velunor::win32
