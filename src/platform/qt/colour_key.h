// Colour-keyed top-level windows: pixels of one exact colour are neither drawn nor hit.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

namespace velunor::qt {

class SharedShapeBitmap;

// The pixels of the image whose colour (alpha aside) differs from the key, as a region.
QRegion region_without_colour(const QImage& image, QRgb key);

// Keeps a window's shape equal to the pixels that are not of the key colour. The shape also
// bounds the window's input, so clicks on keyed pixels reach whatever lies beneath. Changes are
// collected and applied together once control returns to the event loop; only the changed
// area is rendered again. On X the shape is a bitmap in memory shared with the server, so a
// change is one small request; where the server cannot share memory, only the changed area of
// the shape is sent: the server subtracts it and adds its new rectangles. The shape is set on
// the native window: a widget mask would also clip Qt's own painting to its hundreds of
// rectangles, which costs far more than the shape itself. The server tells of the pixels that
// a change shows with an Expose; those are drawn by the repaint that follows the change, so that
// Expose is dropped instead of drawing them a second time.
class ColourKeyShape final : public QObject, public QAbstractNativeEventFilter {
  public:
    // before_render runs before the window is rendered: it brings up to date what the window
    // would otherwise only lay out later (a list's entries).
    ColourKeyShape(QWidget* window, QRgb key, std::function<void()> before_render = {});
    ~ColourKeyShape() override;
    ColourKeyShape(const ColourKeyShape&) = delete;
    ColourKeyShape& operator=(const ColourKeyShape&) = delete;

    QRgb key() const { return key_; }
    // An area of the window (in its own coordinates) whose look has changed.
    void invalidate(const QRect& area);
    void invalidate_all();
    // Applies the collected changes now.
    void update_now();
    // Leaves the control's drawing out of the shape (something else shows it), or with null,
    // takes it in again.
    void leave_out(QWidget* control);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QWindow* native_window() const;
    // Asks for update_now once control is back in the event loop, ahead of the window's repaint.
    void schedule();
    // Sends the shape of the rendered area (all of the window when `whole`) through the shared
    // bitmap; false when the server cannot share one.
    bool send_bitmap(QWindow* native, const QImage& image, const QRect& area, bool whole);
    // Sends it as rectangles: the whole shape, or what changed inside the area.
    void send_rectangles(QWindow* native, const QImage& image, const QRect& area, bool whole);
    // Repaints the area that the shape request `sequence` shows, and takes note that the
    // server's Expose of it comes before that repaint.
    void repaint_shown(QWindow* native, unsigned int sequence, const QRect& shown);

    // The pixels that a shape request showed and whose repaint follows it.
    struct Shown {
        uint32_t window = 0;
        uint16_t sequence = 0;  // the request's, as events carry it
        QRect area;
    };

    QPointer<QWidget> window_;
    QRgb key_;
    std::function<void()> before_render_;
    QRegion shape_;  // the shape sent as rectangles
    QRegion dirty_;
    bool shaped_ = false;
    WId sent_to_ = 0;  // the native window that has the shape sent last on the X server
    bool update_posted_ = false;
    std::unique_ptr<SharedShapeBitmap> bitmap_;
    bool bitmap_refused_ = false;  // the server cannot share one: rectangles from then on
    Shown shown_;
    bool filtering_ = false;  // installed as a filter of the X server's events
    QPointer<QWidget> left_out_;
    bool rendering_ = false;  // rendering the window for its shape
};

}  // namespace velunor::qt
