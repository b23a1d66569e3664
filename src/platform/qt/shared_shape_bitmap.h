// A window's bounding shape kept as a one-bit image in memory that the X server reads in place.
#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

namespace velunor::qt {

// Each bit of the image is one pixel of the window: set where the window shows. The server
// reads the bits where they lie, so a change to the shape costs one small request whatever its
// size, and the server (and a window manager that copies the shape to its frame) handles one
// shape change instead of a subtraction and an addition.
class SharedShapeBitmap {
  public:
    // A bitmap of the window's size, or null when the server cannot read this program's memory
    // (it runs on another machine, or lacks shared pixmaps) or lays out bitmaps in an order this
    // class does not write.
    static std::unique_ptr<SharedShapeBitmap> create(xcb_connection_t* connection,
                                                     xcb_window_t window, QSize size);
    ~SharedShapeBitmap();
    SharedShapeBitmap(const SharedShapeBitmap&) = delete;
    SharedShapeBitmap& operator=(const SharedShapeBitmap&) = delete;

    QSize size() const { return size_; }
    // No bit is set: the window shows nothing.
    bool empty() const { return shown_count_ == 0; }

    struct Change {
        bool changed = false;  // some bit differs from before
        QRect shown;           // the bounds of the pixels that were hidden and now show
    };
    // Sets the bits of the area that the image covers, its top-left corner at `at`: a pixel
    // shows unless its colour (alpha aside) is the key. The image is RGB32 or ARGB32.
    Change write(const QImage& image, QPoint at, QRgb key);
    // Makes the window's bounding shape the set bits; goes out with the next flush. Returns the
    // request's sequence number.
    unsigned int apply(xcb_window_t window) const;

  private:
    SharedShapeBitmap() = default;

    xcb_connection_t* connection_ = nullptr;
    QSize size_;
    int stride_ = 0;  // bytes per row
    bool most_significant_first_ = false;
    uint8_t* bits_ = nullptr;  // the shared memory
    uint32_t segment_ = 0;     // the server's name for it
    uint32_t pixmap_ = 0;      // the depth-1 pixmap over it
    long shown_count_ = 0;     // the set bits
};

}  // namespace velunor::qt
