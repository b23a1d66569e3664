/*
 * Shows a label's text as one small override-redirect X window per character, each filled with the
 * text's colour and shaped by that character's glyph, while the label's own painting is switched
 * off. `sync` reads the label's font, size, alignment, palette and enabled state and drops the
 * cached glyphs or origins these invalidate. It then computes each character's pen in 64ths of a
 * pixel and finds, or reuses, the text's origin by matching glyphs against one rendering of the
 * label. Finally it creates, places and reshapes the cells before updating the backdrop and
 * mapping. Glyphs are cached per character, with 1-bit server masks made on first use and all
 * drawn through one shared GC. The destructor destroys the windows, frees the masks and GC, and
 * removes only the root event bit it added.
 */
#include "platform/qt/clock_windows.h"

#include "platform/qt/colour_key.h"
#include "platform/qt/x_connection.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace velunor::qt {

namespace {

// Set as WM_NAME on every cell window and on the backdrop respectively.
constexpr char kWindowName[] = "velunor-clock";
constexpr char kBackdropName[] = "velunor-clock-backdrop";

// Turns a region into X rectangles; each coordinate is narrowed to the 16-bit fields X uses.
std::vector<xcb_rectangle_t> rectangles_of(const QRegion& region) {
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<size_t>(region.rectCount()));
    for (const QRect& r : region) {
        rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                         static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
    }
    return rects;
}

// A colour's share of a pixel value whose bits for it are `mask`.
uint32_t scaled_into(int value, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    // Scales an 8-bit value to the width of the mask's bits, rounding to nearest. For example, a
    // mask of 0xf800 gives shift 11 and top 31; a value of 128 gives (3968 + 127) / 255 = 16, and
    // 16 << 11 is returned.
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    return ((static_cast<uint32_t>(value) * top + 127U) / 255U) << shift;
}

}  // namespace

// Works in UTF-16 units. A high surrogate directly followed by a low one makes one two-unit
// character, and a lone surrogate is a character by itself, so "a" plus an emoji of two units
// gives two entries.
QStringList characters_of(const QString& text) {
    QStringList characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        characters.append(text.mid(i, length));
        // Together with the loop's increment, steps past the low surrogate just taken.
        i += length - 1;
    }
    return characters;
}

std::unique_ptr<ClockWindows> ClockWindows::create(QWidget* label, QRgb key, bool click_through) {
    // Glyphs are drawn at one image pixel per screen pixel, so any device pixel ratio other than 1
    // is refused.
    if (label == nullptr || x_connection() == nullptr || label->devicePixelRatioF() != 1.0) {
        return nullptr;
    }
    return std::unique_ptr<ClockWindows>(new ClockWindows(label, key, click_through));
}

ClockWindows::ClockWindows(QWidget* label, QRgb key, bool click_through)
    : label_(label),
      window_(label->window()),
      key_(key & 0x00ffffffU),
      click_through_(click_through) {
    auto* connection = x_connection();
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The frame's changes of place and stacking, and windows put directly above it, are told
    // as changes among the root window's children.
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root_), nullptr));
    // Remembers this client's mask on the root as it was, so the destructor removes only the bit
    // added here; a failed reply counts as no mask.
    root_mask_before_ = attributes != nullptr ? attributes->your_event_mask : 0;
    const uint32_t mask = root_mask_before_ | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, &mask);
    qGuiApp->installNativeEventFilter(this);
    window_->installEventFilter(this);
    // A zero-interval single shot runs once control returns to the event loop, so a burst of news
    // gives one check; its requests are flushed there because nothing else flushes them.
    beneath_check_.setSingleShot(true);
    beneath_check_.setInterval(0);
    connect(&beneath_check_, &QTimer::timeout, this, [this] {
        check_beneath();
        xcb_flush(static_cast<xcb_connection_t*>(connection_));
    });
}

ClockWindows::~ClockWindows() {
    // The label is given its painting back even when the application is already gone.
    if (label_ != nullptr) {
        label_->setUpdatesEnabled(true);
    }
    if (qGuiApp == nullptr) {
        return;  // the connection, and the windows with it, have gone
    }
    qGuiApp->removeNativeEventFilter(this);
    if (window_ != nullptr) {
        window_->removeEventFilter(this);
    }
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    for (const Cell& cell : cells_) {
        xcb_destroy_window(connection, cell.window);
    }
    if (backdrop_ != 0) {
        xcb_destroy_window(connection, backdrop_);
    }
    forget_glyphs();
    if (mask_gc_ != 0) {
        xcb_free_gc(connection, mask_gc_);
    }
    // Only a bit this object added is taken away, and the root's current mask is read again so
    // bits set since then stay.
    if ((root_mask_before_ & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) == 0) {
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection,
                                            xcb_get_window_attributes(connection, root_), nullptr));
        if (attributes != nullptr) {
            const uint32_t mask =
                attributes->your_event_mask & ~uint32_t{XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
            xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, &mask);
        }
    }
    xcb_flush(connection);
}

ClockWindows::Glyph& ClockWindows::glyph(const QString& character) {
    auto found = glyphs_.find(character);
    if (found != glyphs_.end()) {
        return *found;
    }
    // Drawn as the label draws its text, white on black, with room around the pen for any
    // stroke that reaches beyond the character's advance.
    const QFontMetrics metrics(font_);
    // Half the line height is left on each side of the pen. With a height of 20, room is 10 and
    // the image is max(maxWidth, advance) + 20 wide and 40 high.
    const int room = metrics.height() / 2;
    QImage image(std::max(metrics.maxWidth(), metrics.horizontalAdvance(character)) + 2 * room,
                 metrics.height() + 2 * room, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setFont(font_);
        painter.setPen(Qt::white);
        painter.drawText(QPoint(room, room + metrics.ascent()), character);
    }
    const QPoint pen(room, room + metrics.ascent());
    // Every pixel that is not pure black counts as ink, grey edges included. Both the region and
    // the box are moved so that the pen (room, room + ascent) becomes the origin; the box's
    // top-left is therefore (-room, -room - ascent).
    Glyph drawn{region_without_colour(image, qRgb(0, 0, 0)).translated(-pen),
                image.rect().translated(-pen), 0};
    // Found or newly inserted, the glyph is the one stored in the hash.
    return *glyphs_.insert(character, drawn);
}

void ClockWindows::forget_glyphs() {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    for (const Glyph& drawn : std::as_const(glyphs_)) {
        if (drawn.mask != 0) {
            xcb_free_pixmap(connection, drawn.mask);
        }
    }
    glyphs_.clear();
    for (Cell& cell : cells_) {
        // Without this, reshape's comparison could take a freed pixmap's id for the shape a cell
        // already has.
        cell.mask = 0;  // shaped by a mask that goes: to be shaped anew
        cell.offset = {};
    }
}

uint32_t ClockWindows::mask_of(Glyph& drawn) {
    if (drawn.mask != 0) {
        return drawn.mask;
    }
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    drawn.mask = xcb_generate_id(connection);
    // A depth-1 pixmap the size of the glyph's box, made once per glyph and kept until
    // forget_glyphs.
    xcb_create_pixmap(connection, 1, drawn.mask, root_, static_cast<uint16_t>(drawn.box.width()),
                      static_cast<uint16_t>(drawn.box.height()));
    if (mask_gc_ == 0) {
        mask_gc_ = xcb_generate_id(connection);
        // One GC is made against the first mask and then serves every later depth-1 mask on the
        // same root.
        xcb_create_gc(connection, mask_gc_, drawn.mask, 0, nullptr);
    }
    const auto fill = [&](uint32_t bit, const std::vector<xcb_rectangle_t>& rects) {
        xcb_change_gc(connection, mask_gc_, XCB_GC_FOREGROUND, &bit);
        xcb_poly_fill_rectangle(connection, drawn.mask, mask_gc_,
                                static_cast<uint32_t>(rects.size()), rects.data());
    };
    // The pixmap's contents start undefined, so it is cleared to 0 first; then the region, moved
    // from pen coordinates to pixmap coordinates, is set to 1.
    fill(0, {{0, 0, static_cast<uint16_t>(drawn.box.width()),
              static_cast<uint16_t>(drawn.box.height())}});
    fill(1, rectangles_of(drawn.region.translated(-drawn.box.topLeft())));
    return drawn.mask;
}

void ClockWindows::reshape(Cell& cell, Glyph& drawn, QPoint pen) {
    // Where the mask's top-left lies in the window. For example, a pen at (30, 2) with a box whose
    // top-left is (-10, -26) gives an offset of (20, -24).
    const QPoint offset = pen + drawn.box.topLeft();
    const uint32_t mask = drawn.region.isEmpty() ? 0 : mask_of(drawn);
    // The common case for a character that did not change: no request is sent.
    if (mask == cell.mask && offset == cell.offset) {
        return;
    }
    cell.mask = mask;
    cell.offset = offset;
    // The part of the glyph inside the label, kept so that sync_mapping can tell whether the cell
    // has anything to show.
    cell.shape = drawn.region.translated(pen).intersected(QRect(QPoint(), label_box_.size()));
    if (cell.shape.isEmpty()) {
        return;  // not shown: see sync_mapping
    }
    xcb_shape_mask(static_cast<xcb_connection_t*>(connection_), XCB_SHAPE_SO_SET,
                   XCB_SHAPE_SK_BOUNDING, cell.window, static_cast<int16_t>(offset.x()),
                   static_cast<int16_t>(offset.y()), mask);
}

bool ClockWindows::find_origin(const QStringList& characters, const std::vector<int>& pens,
                               int width, Origin& origin) {
    QImage drawn(label_->size(), QImage::Format_RGB32);
    // The key colour fills everything the label leaves unpainted, so ink is whatever differs from
    // it.
    drawn.fill(key_ | 0xff000000U);
    label_->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRegion ink = region_without_colour(drawn, key_);
    // The text is laid out in 64ths of a pixel and each glyph drawn at the whole pixel its pen
    // falls in, so where the glyphs fall depends on the fraction of a pixel the text starts at.
    // The label centres the text in its width, or puts it at an edge; the other fractions
    // are tried too.
    const int free_space = label_->width() * 64 - width;
    const int alignment = alignment_ & Qt::AlignHorizontal_Mask;
    const int likely = alignment == Qt::AlignHCenter ? (free_space / 2) & 63
                       : alignment == Qt::AlignRight ? free_space & 63
                                                     : 0;
    const QRect inside(QPoint(), label_->size());
    bool found = false;
    // The first try uses the likely phase, and the tries after it cover phases 0 to 63 except that
    // one, which makes at most 64 distinct phases.
    for (int tried = 0; tried <= 64 && !found; ++tried) {
        const int phase = tried == 0 ? likely : tried - 1;
        if (tried > 0 && phase == likely) {
            continue;
        }
        QRegion glyphs;
        for (qsizetype i = 0; i < characters.size(); ++i) {
            glyphs += glyph(characters[i])
                          .region.translated((phase + pens[static_cast<size_t>(i)]) >> 6, 0);
        }
        // An empty drawing matches an empty text, at origin zero; ink without glyphs, or glyphs
        // without ink, is a mismatch.
        if (ink.isEmpty() || glyphs.isEmpty()) {
            origin = {};
            return ink.isEmpty() && glyphs.isEmpty();
        }
        // Lines the glyphs' bounding box up with the ink's; the phase is taken only if the glyphs,
        // clipped to the label, then cover exactly the ink.
        const QPoint whole = ink.boundingRect().topLeft() - glyphs.boundingRect().topLeft();
        if (glyphs.translated(whole).intersected(inside) == ink) {
            origin = {whole, phase};
            found = true;
        }
    }
    if (!found) {
        return false;
    }
    // One colour for all of the text: the windows are filled with it.
    const QPoint first = ink.begin()->topLeft();
    const QRgb colour = drawn.pixel(first) & 0x00ffffffU;
    for (const QRect& r : ink) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x) {
                if ((line[x] & 0x00ffffffU) != colour) {
                    return false;
                }
            }
        }
    }
    // A new colour repaints every existing cell; cells made later take it from colour_ when they
    // are created.
    if (QColor(colour) != colour_) {
        colour_ = QColor(colour);
        auto* connection = static_cast<xcb_connection_t*>(connection_);
        const uint32_t pixel = pixel_of(colour_);
        for (const Cell& cell : cells_) {
            xcb_change_window_attributes(connection, cell.window, XCB_CW_BACK_PIXEL, &pixel);
            xcb_clear_area(connection, 0, cell.window, 0, 0, 0, 0);
        }
    }
    return true;
}

uint32_t ClockWindows::pixel_of(QColor colour) const {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem > 0;
         xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0;
             xcb_visualtype_next(&visual)) {
            // The colour is packed by the root visual's channel masks. If that visual is not
            // found, plain 0xRRGGBB is used.
            if (visual.data->visual_id == screen->root_visual) {
                return scaled_into(colour.red(), visual.data->red_mask) |
                       scaled_into(colour.green(), visual.data->green_mask) |
                       scaled_into(colour.blue(), visual.data->blue_mask);
            }
        }
    }
    return colour.rgb() & 0x00ffffffU;
}

bool ClockWindows::sync() {
    if (label_ == nullptr || window_ == nullptr) {
        // With the label or its window gone there is nothing to show, and that is not a failure.
        return true;
    }
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    const auto* text_label = qobject_cast<const QLabel*>(label_);
    if (text_label == nullptr) {
        return false;
    }
    // What the place of the text depends on: any change means drawing the label once again.
    const QRect label_box(label_->mapTo(window_, QPoint()), label_->size());
    // Glyphs depend on the font alone, so only a font change drops them along with their masks.
    if (label_->font() != font_) {
        font_ = label_->font();
        forget_glyphs();
        origins_.clear();
    }
    const int alignment = static_cast<int>(text_label->alignment());
    const qint64 palette = label_->palette().cacheKey();
    // These change how the label lays out or colours its text, so the origins are dropped but the
    // glyphs are kept.
    if (label_box.size() != label_box_.size() || alignment != alignment_ ||
        palette != palette_key_ || label_->isEnabled() != enabled_) {
        origins_.clear();
    }
    alignment_ = alignment;
    palette_key_ = palette;
    enabled_ = label_->isEnabled();
    label_box_ = label_box;

    const QString text = text_label->text();
    const QStringList characters = characters_of(text);
    // Each character's pen, in 64ths of a pixel from the start of the text.
    const QFontMetricsF metrics(font_);
    std::vector<int> pens;
    pens.reserve(static_cast<size_t>(characters.size()));
    qsizetype at = 0;
    for (const QString& character : characters) {
        // Each pen is the advance of the text before the character, so kerning between characters
        // is included. An advance of 7.5 pixels becomes 480.
        pens.push_back(qRound(metrics.horizontalAdvance(text.left(at)) * 64));
        at += character.size();
    }
    const int width = qRound(metrics.horizontalAdvance(text) * 64);
    // Texts of the same width in 64ths share one origin, so a clock whose digits keep its width
    // draws the label only once.
    auto origin = origins_.find(width);
    if (origin == origins_.end()) {
        Origin found;
        if (!find_origin(characters, pens, width, found)) {
            return false;
        }
        origin = origins_.insert(width, found);
    }

    // A shorter text drops its trailing cells.
    while (cells_.size() > static_cast<size_t>(characters.size())) {
        xcb_destroy_window(connection, cells_.back().window);
        cells_.pop_back();
    }
    bool created = false;
    if (backdrop_ == 0 && !characters.isEmpty()) {
        // Painted as the root window is (its pixel or its tile, aligned with it), and not there
        // for the pointer: a click goes to whatever lies beneath, as it would without it.
        backdrop_ = xcb_generate_id(connection);
        // The values follow the order of the flag bits: a parent-relative background, then
        // override-redirect on.
        const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, backdrop_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, backdrop_, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, sizeof kBackdropName - 1, kBackdropName);
        // An empty input shape lets the pointer pass through the backdrop.
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                             XCB_CLIP_ORDERING_UNSORTED, backdrop_, 0, 0, 0, nullptr);
        // An empty box makes place_backdrop configure the backdrop and schedule a check of what
        // lies beneath it.
        backdrop_box_ = QRect();
    }
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // Cells are appended as the index reaches the end, so cells_ holds exactly one cell per
        // character by the end of the loop.
        if (static_cast<size_t>(i) == cells_.size()) {
            Cell cell;
            cell.window = xcb_generate_id(connection);
            // Again in flag-bit order: the background pixel, override-redirect, and the pointer
            // events nativeEventFilter hands on to the window.
            const uint32_t values[] = {pixel_of(colour_), 1,
                                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                           XCB_EVENT_MASK_POINTER_MOTION |
                                           XCB_EVENT_MASK_ENTER_WINDOW |
                                           XCB_EVENT_MASK_LEAVE_WINDOW};
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, cell.window, root_, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                              values);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, cell.window, XCB_ATOM_WM_NAME,
                                XCB_ATOM_STRING, 8, sizeof kWindowName - 1, kWindowName);
            if (click_through_) {
                xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                     XCB_CLIP_ORDERING_UNSORTED, cell.window, 0, 0, 0, nullptr);
            }
            cell.box = QRect();
            cells_.push_back(std::move(cell));
            created = true;
        }
        Cell& cell = cells_[static_cast<size_t>(i)];
        Glyph& drawn = glyph(characters[i]);
        // The pen in the window's coordinates: the label's place, plus the origin, plus the pen
        // cut to a whole pixel at the found phase.
        const QPoint pen = label_box_.topLeft() + origin->whole +
                           QPoint((origin->phase + pens[static_cast<size_t>(i)]) >> 6, 0);
        // Every window covers the whole label, which cuts each glyph as the label's drawing
        // does; a glyph moves within its window by the offset of its shape.
        if (label_box_ != cell.box) {
            place(cell, label_box_);
            cell.mask = 0;  // the label cuts the glyph elsewhere now
        }
        reshape(cell, drawn, pen - label_box_.topLeft());
        cell.text = characters[i];
    }
    // A new window starts at the top of the stack, so the frame is looked up and every cell is put
    // right above it.
    if (created) {
        find_frame();
        restack();
    }
    place_backdrop();
    sync_mapping();
    // The window no longer draws the label: a new text would otherwise repaint all of it, for
    // pixels that lie outside the window's shape.
    if (label_->updatesEnabled()) {
        label_->setUpdatesEnabled(false);
    }
    xcb_flush(connection);
    return true;
}

}  // namespace velunor::qt
