// The forms' sizes are pixels at 96 DPI; on a screen of another DPI every size and place is
// scaled. The program's logic keeps working in the forms' pixels: the toolkit turns them into
// the screen's pixels and back.
#pragma once

#include "platform/toolkit.h"

namespace velunor::win32 {

class Scale {
  public:
    static constexpr int kBaseDpi = 96;

    explicit Scale(int dpi = kBaseDpi) : dpi_(dpi > 0 ? dpi : kBaseDpi) {}
    int dpi() const { return dpi_; }

    // Rounded to the nearest pixel, halves away from zero.
    int to_device(int logical) const { return scaled(logical, dpi_, kBaseDpi); }
    int to_logical(int device) const { return scaled(device, kBaseDpi, dpi_); }
    Point to_device(Point p) const { return {to_device(p.x), to_device(p.y)}; }
    Point to_logical(Point p) const { return {to_logical(p.x), to_logical(p.y)}; }
    // Edge by edge, so that rectangles side by side stay side by side.
    Rect to_device(const Rect& r) const;
    Rect to_logical(const Rect& r) const;
    // A window's rectangle on a screen whose device rectangle is given: an edge that lies on the
    // screen's edge in the forms' pixels lies exactly on it in the screen's pixels too, whatever
    // the rounding, so that a window placed at the right edge touches it.
    Rect window_to_device(const Rect& logical, const Rect& device_screen) const;

  private:
    static int scaled(int value, int numerator, int denominator);
    int dpi_;
};

}  // namespace velunor::win32
