#include "platform/qt/display_choice.h"

#include <xcb/xcb.h>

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
    // A bare connection: the server's greeting alone says whether the display can be used.
    // Xlib would also ask for the extensions it sets up and the resource database, round trips
    // that only delay the start, as Qt opens its own connection next.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!opened) {
        return "cannot open display \"" + std::string(name) + "\"";
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return std::nullopt;
}

}  // namespace velunor::qt
