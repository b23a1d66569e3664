// The notification-area icon: added with the program's ICO image and tip, its mouse messages
// turned into tray events, added again when the taskbar comes back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/toolkit.h"

namespace velunor::win32 {

// The message the icon sends its window; lParam carries the mouse message.
inline constexpr UINT kTrayMessage = WM_APP + 2;

// What a mouse message from the icon means to the program; none for those it ignores. The icon
// keeps the first version of the notification protocol, in which a right click comes as the
// button's release alone, never followed by WM_CONTEXTMENU: each click gives one event.
std::optional<TrayEvent> tray_event_of(UINT mouse_message);

// Where an image of an ICO file's directory lies in the file: the one of the given size, else
// the largest; none when the file is not an ICO file or its directory points outside it.
struct IcoImage {
    size_t offset = 0;
    size_t size = 0;
    int width = 0;
    friend bool operator==(const IcoImage&, const IcoImage&) = default;
};
std::optional<IcoImage> find_ico_image(std::span<const unsigned char> ico_file, int width);

class TrayIcon {
  public:
    TrayIcon() = default;
    ~TrayIcon() { remove(); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Makes the icon and adds it; false when the image is unreadable or the shell refused it.
    bool create(HWND window, std::span<const unsigned char> ico_file, const std::string& tip);
    // Adds it again (the taskbar came back); false when there is none or the shell refused.
    bool add_again();
    void remove();
    bool exists() const { return icon_ != nullptr; }

  private:
    bool add();
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    std::wstring tip_;
    bool added_ = false;
};

}  // namespace velunor::win32
