// The display the program runs on: always an X display, reached directly or through XWayland.
#pragma once

#include <optional>
#include <string>

namespace velunor::qt {

// Runs before the application object exists. When an X display is reachable, Qt is told to use
// it even where the environment asks for Wayland: a Wayland client can neither place its window
// at the screen's corner nor give it the colour-keyed shape the panel needs. Gives the reason
// when no X display can be reached; a platform the user named that is neither X nor Wayland
// (offscreen, for one) is left alone.
std::optional<std::string> choose_x_display();

}  // namespace velunor::qt
