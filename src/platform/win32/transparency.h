// A top-level window's constant alpha, colour key and click-through, through the layered-window
// attributes.
#pragma once

#include <windows.h>

#include "platform/toolkit.h"

namespace velunor::win32 {

// The extended style the window gets: with click-through, its own plus transparent-to-input and
// layered; without, exactly layered (every other bit dropped).
LONG_PTR layered_style(LONG_PTR current, bool click_through);
// The attributes' mode: alpha alone without the key, the key alone without alpha, else both.
DWORD layered_mode(const Transparency& transparency);
// Sets both on the window. What the system answers is not examined: a window it refuses stays
// opaque with its key-coloured background.
void apply_transparency(HWND window, const Transparency& transparency);

}  // namespace velunor::win32
