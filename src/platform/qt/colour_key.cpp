#include "platform/qt/colour_key.h"

#include "platform/qt/shared_shape_bitmap.h"
#include "platform/qt/x_connection.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <utility>
#include <vector>

namespace velunor::qt {

namespace {

constexpr QRgb kRgbBits = 0x00ffffffU;

using Runs = std::vector<std::pair<int, int>>;  // [first, last] columns of one row

// A region that lies outside every window: X treats an empty shape as "no shape at all", which
// would show the whole window, so a window with nothing to show gets this instead.
QRegion nothing_shown() {
    return {-1, -1, 1, 1};
}

// Combines the rectangles of a region (y-x banded, as QRegion keeps them) into the window's
// bounding shape. The requests go out with the window's repaint, when Qt next flushes the
// connection.
// Returns the request's sequence number.
unsigned int combine_shape(xcb_connection_t* connection, xcb_window_t window, xcb_shape_op_t op,
                           const QRegion& region) {
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<size_t>(region.rectCount()));
    for (const QRect& r : region) {
        rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                         static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
    }
    return xcb_shape_rectangles(connection, op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
                                window, 0, 0, static_cast<uint32_t>(rects.size()), rects.data())
        .sequence;
}

}  // namespace

QRegion region_without_colour(const QImage& source, QRgb key) {
    const QImage image =
        (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
            ? source
            : source.convertToFormat(QImage::Format_RGB32);
    key &= kRgbBits;
    // Rows are cut into runs of shown pixels; a row with the same runs as the one above
    // extends that band's rectangles, which keeps the region y-x banded as Qt requires.
    std::vector<QRect> rects;
    Runs previous;
    Runs runs;
    size_t band_start = 0;
    const int width = image.width();
    const int height = image.height();
    const size_t row_bytes = static_cast<size_t>(width) * sizeof(QRgb);
    const QRgb* above = nullptr;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // A row that repeats the one above has its runs (most rows of a panel do: the rows of
        // plain background, the middle of letters' strokes).
        const bool repeats = above != nullptr && std::memcmp(line, above, row_bytes) == 0;
        above = line;
        if (repeats) {
            for (size_t i = band_start; i < rects.size(); ++i) {
                rects[i].setBottom(y);
            }
            continue;
        }
        runs.clear();
        int x = 0;
        while (x < width) {
            if ((line[x] & kRgbBits) == key) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < width && (line[x] & kRgbBits) != key) {
                ++x;
            }
            runs.emplace_back(first, x - 1);
        }
        if (!runs.empty() && runs == previous) {
            for (size_t i = band_start; i < rects.size(); ++i) {
                rects[i].setBottom(y);
            }
            continue;
        }
        band_start = rects.size();
        for (const auto& [first, last] : runs) {
            rects.emplace_back(QPoint(first, y), QPoint(last, y));
        }
        previous.swap(runs);
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

ColourKeyShape::ColourKeyShape(QWidget* window, QRgb key, std::function<void()> before_render)
    : window_(window),
      key_(key & kRgbBits),
      before_render_(std::move(before_render)),
      // Where shared memory with the server is turned off for Qt's painting, the shape does
      // without it too.
      bitmap_refused_(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
    window->installEventFilter(this);
    if (x_connection() != nullptr) {
        qGuiApp->installNativeEventFilter(this);
        filtering_ = true;
    }
    invalidate_all();
}

ColourKeyShape::~ColourKeyShape() {
    if (filtering_ && qGuiApp != nullptr) {
        qGuiApp->removeNativeEventFilter(this);
    }
    if (qGuiApp == nullptr) {
        // The connection has gone with the application; so has the server's side of the bitmap.
        (void)bitmap_.release();  // NOLINT(bugprone-unused-return-value)
    }
    if (left_out_ != nullptr) {
        left_out_->removeEventFilter(this);
    }
    if (window_ != nullptr) {
        window_->removeEventFilter(this);
        if (QWindow* native = window_->windowHandle()) {
            native->setMask(QRegion());  // no shape: the whole window again
        }
    }
}

void ColourKeyShape::invalidate(const QRect& area) {
    if (area.isEmpty()) {
        return;
    }
    dirty_ += area;
    schedule();
}

void ColourKeyShape::invalidate_all() {
    shaped_ = false;
    schedule();
}

void ColourKeyShape::schedule() {
    if (!update_posted_) {
        update_posted_ = true;
        // Before the repaint that the same change asked for: the repaint then draws the pixels
        // that join the shape, in the same flush.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }
}

bool ColourKeyShape::event(QEvent* event) {
    if (event->type() == QEvent::User) {
        if (update_posted_) {
            update_now();
        }
        return true;
    }
    return QObject::event(event);
}

void ColourKeyShape::leave_out(QWidget* control) {
    if (left_out_ == control) {
        return;
    }
    if (left_out_ != nullptr) {
        left_out_->removeEventFilter(this);
        invalidate(QRect(left_out_->mapTo(window_, QPoint(0, 0)), left_out_->size()));
    }
    left_out_ = control;
    if (control != nullptr) {
        control->installEventFilter(this);
        invalidate(QRect(control->mapTo(window_, QPoint(0, 0)), control->size()));
    }
}

bool ColourKeyShape::eventFilter(QObject* watched, QEvent* event) {
    if (rendering_ && watched == left_out_ && event->type() == QEvent::Paint) {
        return true;  // not drawn into the image the shape comes from
    }
    if (watched == window_ && event->type() == QEvent::Resize) {
        invalidate_all();
    }
    return QObject::eventFilter(watched, event);
}

void ColourKeyShape::update_now() {
    update_posted_ = false;
    if (window_ == nullptr) {
        return;
    }
    const QRect whole = window_->rect();
    const QRect area = shaped_ ? (dirty_.boundingRect() & whole) : whole;
    dirty_ = QRegion();
    QImage image;
    if (!area.isEmpty()) {
        if (before_render_) {
            before_render_();
        }
        image = QImage(area.size(), QImage::Format_RGB32);
        image.fill(key_ | 0xff000000U);
        rendering_ = true;
        window_->render(
            &image, QPoint(), QRegion(area),
            QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
        rendering_ = false;
        // Rendering a window not yet shown first lays it out (a list sets its scroll bar's
        // range), which asks for the area again; the image already holds that layout.
        if (!shaped_) {
            dirty_ -= QRegion(area);
        }
    }
    const bool whole_window = !shaped_;
    shaped_ = true;
    QWindow* native = native_window();
    if (native == nullptr) {
        // No window to shape yet: the next update renders all of it.
        shaped_ = false;
        return;
    }
    if (!send_bitmap(native, image, area, whole_window)) {
        send_rectangles(native, image, area, whole_window);
    }
}

bool ColourKeyShape::send_bitmap(QWindow* native, const QImage& image, const QRect& area,
                                 bool whole) {
    xcb_connection_t* connection = bitmap_refused_ ? nullptr : x_connection();
    if (connection == nullptr) {
        return false;
    }
    const WId id = native->winId();
    const auto window = static_cast<xcb_window_t>(id);
    if (bitmap_ == nullptr || bitmap_->size() != window_->size()) {
        if (!whole) {
            // The window's size changed without a resize event reaching the filter yet.
            invalidate_all();
            return true;
        }
        bitmap_.reset();
        bitmap_ = SharedShapeBitmap::create(connection, window, window_->size());
        if (bitmap_ == nullptr) {
            bitmap_refused_ = true;
            return false;
        }
    }
    const SharedShapeBitmap::Change change =
        image.isNull() ? SharedShapeBitmap::Change{} : bitmap_->write(image, area.topLeft(), key_);
    if (!change.changed && !whole && sent_to_ == id) {
        return true;
    }
    if (bitmap_->empty()) {
        combine_shape(connection, window, XCB_SHAPE_SO_SET, nothing_shown());
    } else {
        const unsigned int sequence = bitmap_->apply(window);
        if (!whole) {
            repaint_shown(native, sequence, change.shown);
        }
    }
    sent_to_ = id;
    return true;
}

void ColourKeyShape::send_rectangles(QWindow* native, const QImage& image, const QRect& area,
                                     bool whole) {
    QRegion next = whole ? QRegion() : shape_.intersected(window_->rect());
    QRegion band;  // the new shape inside area
    if (!image.isNull()) {
        band = region_without_colour(image, key_).translated(area.topLeft());
        next = next.subtracted(QRegion(area)).united(band);
    }
    xcb_connection_t* connection = x_connection();
    if (connection == nullptr) {
        // Not on X: Qt's own mask, sent whole.
        if (next != shape_ || native->mask().isEmpty()) {
            shape_ = next;
            native->setMask(shape_.isEmpty() ? nothing_shown() : shape_);
        }
        return;
    }
    const WId id = native->winId();
    const auto window = static_cast<xcb_window_t>(id);
    const bool same_window = sent_to_ == id;
    if (same_window && next == shape_) {
        return;
    }
    if (!same_window || whole || next.isEmpty() || shape_.isEmpty()) {
        // The whole shape: a new native window, a new size or background, or a change to or
        // from nothing shown.
        combine_shape(connection, window, XCB_SHAPE_SO_SET,
                      next.isEmpty() ? nothing_shown() : next);
    } else {
        // Only the pixels that changed: a second of the clock is a few strokes of its digits,
        // not the whole panel. The window's repaint follows in the same flush and draws the
        // pixels that join the shape.
        const QRegion before = shape_.intersected(area);
        const QRegion gone = before.subtracted(band);
        const QRegion added = band.subtracted(before);
        if (!gone.isEmpty()) {
            combine_shape(connection, window, XCB_SHAPE_SO_SUBTRACT, gone);
        }
        if (!added.isEmpty()) {
            repaint_shown(native, combine_shape(connection, window, XCB_SHAPE_SO_UNION, added),
                          added.boundingRect());
        }
    }
    sent_to_ = id;
    shape_ = next;
}

void ColourKeyShape::repaint_shown(QWindow* native, unsigned int sequence, const QRect& shown) {
    if (shown.isEmpty()) {
        return;
    }
    // Merges with the repaint already asked for, if any: the pixels that join the shape are
    // drawn in the same flush, after the shape request.
    window_->update(shown);
    // The server's Expose carries the window's pixels; where Qt scales, they are not the
    // widget's, and the Expose is left to Qt.
    if (native->devicePixelRatio() == 1.0) {
        shown_ = {static_cast<uint32_t>(native->winId()), static_cast<uint16_t>(sequence), shown};
    }
}

bool ColourKeyShape::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    if (shown_.area.isEmpty() || type != "xcb_generic_event_t") {
        return false;
    }
    // Only the server's own Expose (not one sent by a client), sent while it carried out the
    // shape request: nothing of this program's drawing has reached the server since, and the
    // repaint of the area, which comes after that request, draws what the Expose asks for.
    // An Expose from anything later (a window moved away, the window manager's own change)
    // carries a later number and is Qt's to handle.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (event->response_type != XCB_EXPOSE) {
        return false;
    }
    const auto* expose = static_cast<const xcb_expose_event_t*>(message);
    return expose->window == shown_.window && expose->sequence == shown_.sequence &&
           shown_.area.contains(QRect(expose->x, expose->y, expose->width, expose->height));
}

QWindow* ColourKeyShape::native_window() const {
    if (window_ == nullptr) {
        return nullptr;
    }
    if (window_->windowHandle() == nullptr) {
        window_->winId();  // creates the native window, still hidden
    }
    return window_->windowHandle();
}

}  // namespace velunor::qt
