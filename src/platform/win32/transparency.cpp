/*
 * Turns a Transparency into a window's extended style and layered mode, and sets both on a
 * top-level window.
 */
#include "platform/win32/transparency.h"

#include <algorithm>

namespace velunor::win32 {

LONG_PTR layered_style(LONG_PTR current, bool click_through) {
    return click_through ? (current | WS_EX_TRANSPARENT | WS_EX_LAYERED) : WS_EX_LAYERED;
}

DWORD layered_mode(const Transparency& transparency) {
    if (!transparency.use_key) {
        return LWA_ALPHA;
    }
    if (!transparency.use_alpha) {
        return LWA_COLORKEY;
    }
    return LWA_COLORKEY | LWA_ALPHA;
}

void apply_transparency(HWND window, const Transparency& transparency) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_EXSTYLE, layered_style(style, transparency.click_through));
    const Rgb key = transparency.key;
    // The alpha is clamped to a byte's range: 300 becomes 255 and -5 becomes 0. The key colour is
    // passed even when the mode leaves it unused.
    SetLayeredWindowAttributes(window, RGB(key.r, key.g, key.b),
                               static_cast<BYTE>(std::clamp(transparency.alpha, 0, 255)),
                               layered_mode(transparency));
}

}  // namespace velunor::win32
