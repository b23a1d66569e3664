/*
 * Owns the notification-area icon. create() finds an image in an ICO file's bytes, builds an icon
 * from it at the system's small-icon size, and adds it to the shell with the window and tip.
 * add_again() adds the same icon once more, and remove() deletes it from the shell and destroys
 * it. Every shell call goes through Shell_NotifyIconW, looked up at run time.
 */
#include "platform/win32/tray.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "platform/win32/system_library.h"
#include "platform/win32/wide_text.h"

namespace velunor::win32 {

namespace {

constexpr UINT kIconId = 1;

// shell32 (with the DLLs it brings) is loaded when the icon is first added, after the window
// has been shown, rather than before the program starts.
bool notify_icon(DWORD message, NOTIFYICONDATAW* data) {
    auto* const notify =
        system_function_as<decltype(Shell_NotifyIconW)>(L"shell32.dll", "Shell_NotifyIconW");
    return notify != nullptr && notify(message, data) != FALSE;
}

uint32_t read_le(std::span<const unsigned char> bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        // Little-endian: the byte at `at` is the lowest, so bytes 0x01 0x02 read as 0x0201.
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

}  // namespace

std::optional<TrayEvent> tray_event_of(UINT mouse_message) {
    switch (mouse_message) {
        case WM_LBUTTONUP:
            return TrayEvent::left_release;
        case WM_LBUTTONDBLCLK:
            return TrayEvent::double_click;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
            return TrayEvent::context_menu;
        default:
            return std::nullopt;
    }
}

std::optional<IcoImage> find_ico_image(std::span<const unsigned char> ico_file, int width) {
    constexpr size_t kHeader = 6;
    constexpr size_t kEntry = 16;
    // An ICO header is a reserved 0 followed by type 1 for icons; any other file is refused.
    if (ico_file.size() < kHeader || read_le(ico_file, 0, 2) != 0 || read_le(ico_file, 2, 2) != 1) {
        return std::nullopt;
    }
    const size_t count = read_le(ico_file, 4, 2);
    // The whole directory must lie inside the file before any entry is read.
    if (ico_file.size() < kHeader + count * kEntry) {
        return std::nullopt;
    }
    std::optional<IcoImage> best;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kHeader + i * kEntry;
        // A width byte of 0 stands for 256.
        const int entry_width = ico_file[entry] == 0 ? 256 : ico_file[entry];
        const IcoImage image{.offset = read_le(ico_file, entry + 12, 4),
                             .size = read_le(ico_file, entry + 8, 4),
                             .width = entry_width};
        // Comparing against the room left after the offset, rather than adding offset and size,
        // keeps the sum from overflowing. One bad entry fails the whole file, even after a match.
        if (image.size == 0 || image.offset > ico_file.size() ||
            image.size > ico_file.size() - image.offset) {
            return std::nullopt;
        }
        // With 32 asked for and entries of 16, 48 and 32: 16 is taken first, 48 replaces it as
        // larger, then 32 replaces it as exact. Once an exact match is held, nothing replaces it.
        if (!best ||
            (best->width != width && (entry_width == width || entry_width > best->width))) {
            best = image;
        }
    }
    return best;
}

bool TrayIcon::create(HWND window, std::span<const unsigned char> ico_file,
                      const std::string& tip) {
    if (icon_ != nullptr || window == nullptr) {
        return false;
    }
    const int size = GetSystemMetrics(SM_CXSMICON);
    const std::optional<IcoImage> image = find_ico_image(ico_file, 32);
    if (!image) {
        return false;
    }
    // CreateIconFromResourceEx reads the image's bytes but does not write them.
    auto* bits = const_cast<BYTE*>(ico_file.data() + image->offset);  // NOLINT
    icon_ = CreateIconFromResourceEx(bits, static_cast<DWORD>(image->size), TRUE, 0x00030000, size,
                                     size, LR_DEFAULTCOLOR);
    if (icon_ == nullptr) {
        return false;
    }
    window_ = window;
    tip_ = to_wide(tip);
    return add();
}

bool TrayIcon::add() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon_;
    // The tip is cut to leave the last character for the null terminator, which the zeroed struct
    // already holds.
    const size_t length = std::min(tip_.size(), std::size(data.szTip) - 1);
    std::copy_n(tip_.begin(), length, data.szTip);
    added_ = notify_icon(NIM_ADD, &data);
    return added_;
}

bool TrayIcon::add_again() {
    if (icon_ == nullptr) {
        return false;
    }
    return add();
}

void TrayIcon::remove() {
    // Only an icon the shell accepted is deleted from it. The icon handle is destroyed either way,
    // so add_again() then returns false.
    if (added_) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = kIconId;
        notify_icon(NIM_DELETE, &data);
        added_ = false;
    }
    if (icon_ != nullptr) {
        DestroyIcon(icon_);
        icon_ = nullptr;
    }
}

}  // namespace velunor::win32
