#include "platform/qt/display_choice.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

namespace velunor::qt {

std::optional<std::string> choose_x_display() {
    // Runs before any thread of the program is started.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view chosen = platform == nullptr ? std::string_view() : platform;
    if (!chosen.empty() && chosen != "xcb" && !chosen.starts_with("wayland")) {
        return std::nullopt;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return "DISPLAY is not set";
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return "cannot open display \"" + std::string(name) + "\"";
    }
    XCloseDisplay(display);
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return std::nullopt;
}

}  // namespace velunor::qt
