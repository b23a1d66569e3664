/*
 * Converts between the forms' pixels and device pixels, rounding halves away from zero and
 * converting rectangles by their edges.
 */
#include "platform/win32/scale.h"

#include <cstdint>

namespace velunor::win32 {

// scaled(3, 3, 2): 9 plus half 1, divided by 2, gives 5, and scaled(-3, 3, 2) gives -5; the
// negative branch rounds the magnitude so both signs round alike.
int Scale::scaled(int value, int numerator, int denominator) {
    const int64_t product = static_cast<int64_t>(value) * numerator;
    const int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

Rect Scale::to_device(const Rect& r) const {
    const int left = to_device(r.left);
    const int top = to_device(r.top);
    // Converting both edges and taking the difference keeps neighbouring rectangles touching: a
    // shared edge maps to one device value.
    return {left, top, to_device(r.left + r.width) - left, to_device(r.top + r.height) - top};
}

Rect Scale::to_logical(const Rect& r) const {
    const int left = to_logical(r.left);
    const int top = to_logical(r.top);
    return {left, top, to_logical(r.left + r.width) - left, to_logical(r.top + r.height) - top};
}

Rect Scale::window_to_device(const Rect& logical, const Rect& device_screen) const {
    const Rect screen = to_logical(device_screen);
    // An edge lying on the screen's edge in logical pixels takes the screen's exact device edge,
    // so a window flush with the screen stays flush despite rounding.
    const auto edge = [this](int value, int screen_logical, int screen_device) {
        return value == screen_logical ? screen_device : to_device(value);
    };
    const int left = edge(logical.left, screen.left, device_screen.left);
    const int top = edge(logical.top, screen.top, device_screen.top);
    const int right = edge(logical.left + logical.width, screen.left + screen.width,
                           device_screen.left + device_screen.width);
    const int bottom = edge(logical.top + logical.height, screen.top + screen.height,
                            device_screen.top + device_screen.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace velunor::win32
