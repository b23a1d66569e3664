#include "platform/qt/translucent_window.h"

#include "platform/qt/x_connection.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QWindow>
#include <utility>
#include <vector>

#include "platform/qt/colour_key.h"
#include "platform/qt/controls.h"

namespace velunor::qt {

namespace {

constexpr QRgb kRgbBits = 0x00ffffffU;
constexpr int kInkMargin = 2;  // hinting and glyphs that differ from the text measured

// The pixels of a rendered area that are drawn: alpha above nothing.
QRegion drawn_pixels(QImage image, QRgb key) {
    // Transparent pixels become the key colour, the rest opaque, and the key's region does the
    // rest (a pixel drawn opaque in the key colour is not shown either, as without a compositor).
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qAlpha(line[x]) == 0 ? (key | 0xff000000U) : (line[x] | 0xff000000U);
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return region_without_colour(image, key);
}

}  // namespace

TranslucentKeyWindow::TranslucentKeyWindow(QWidget* window, QRgb key, QWidget* clock,
                                           std::function<void()> before_render)
    : window_(window),
      clock_(clock),
      key_(key & kRgbBits),
      before_render_(std::move(before_render)) {
    window->installEventFilter(this);
    key_palette(window, true);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isWindow()) {
            child->installEventFilter(this);
            key_palette(child, true);
        }
    }
    if (window->isVisible()) {
        watch_native();
    }
    invalidate_all();
}

TranslucentKeyWindow::~TranslucentKeyWindow() {
    if (window_ == nullptr) {
        return;
    }
    // Unwatched first: the window's palette passes on to its controls as it changes.
    const QList<QWidget*> children = window_->findChildren<QWidget*>();
    window_->removeEventFilter(this);
    if (native_ != nullptr) {
        native_->removeEventFilter(this);
    }
    for (QWidget* child : children) {
        child->removeEventFilter(this);
    }
    key_palette(window_, false);
    for (QWidget* child : children) {
        if (!child->isWindow()) {
            key_palette(child, false);
        }
    }
    // The whole window takes input again, should the native window stay.
    xcb_connection_t* connection = x_connection();
    if (connection != nullptr && window_->testAttribute(Qt::WA_WState_Created) &&
        !window_->windowFlags().testFlag(Qt::WindowTransparentForInput)) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                       static_cast<xcb_window_t>(window_->winId()), 0, 0, XCB_NONE);
    }
}

void TranslucentKeyWindow::key_palette(QWidget* widget, bool transparent) {
    // Only a palette of the widget's own: the others follow their parent's.
    if (!widget->testAttribute(Qt::WA_SetPalette)) {
        return;
    }
    QPalette palette = widget->palette();
    bool changed = false;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
        for (const QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // A colour the widget only inherits follows its parent's.
            const QColor colour = palette.color(group, role);
            if (!palette.isBrushSet(group, role) || (colour.rgb() & kRgbBits) != key_ ||
                colour.alpha() == (transparent ? 0 : 255)) {
                continue;
            }
            QColor rewritten = colour;
            rewritten.setAlpha(transparent ? 0 : 255);
            palette.setColor(group, role, rewritten);
            changed = true;
        }
    }
    if (changed) {
        widget->setPalette(palette);
    }
}

void TranslucentKeyWindow::invalidate(QWidget* control) {
    if (control == nullptr || window_ == nullptr) {
        return;
    }
    if (control == clock_) {
        // A tick: nothing to do while the clock shows the form its box was taken for, in the
        // same place and face (the box holds that form with any digits); else nothing while the
        // clock's ink stays inside the box already taken.
        if (clock_form() == clock_form_) {
            return;
        }
        const QRect ink = clock_ink(false);
        if (!ink.isEmpty() && !clock_box_.contains(ink)) {
            invalidate_all();
        }
        return;
    }
    dirty_ += QRect(control->mapTo(window_, QPoint(0, 0)), control->size());
    schedule();
}

void TranslucentKeyWindow::invalidate_all() {
    whole_ = true;
    schedule();
}

void TranslucentKeyWindow::schedule() {
    if (!posted_) {
        posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }
}

bool TranslucentKeyWindow::event(QEvent* event) {
    if (event->type() == QEvent::User) {
        if (posted_) {
            update_now();
        }
        return true;
    }
    return QObject::event(event);
}

bool TranslucentKeyWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::PaletteChange:
            // The program (or the palette's propagation) set the key colour again.
            key_palette(static_cast<QWidget*>(watched), true);
            break;
        case QEvent::Resize:
        case QEvent::WinIdChange:
            if (watched == window_) {
                invalidate_all();
            }
            break;
        case QEvent::Show:
            // Qt's window flags (a change of them shows the window again) reset the input shape.
            if (watched == window_) {
                resend_ = true;
                schedule();
                watch_native();
            }
            break;
        case QEvent::Expose:
            // The window manager has taken the window in and shown it: one that copies the
            // client's input shape to its frame (openbox) learns of it only from a change made
            // once it watches the window, so the shape goes once more.
            if (awaiting_expose_ && window_ != nullptr && watched == window_->windowHandle() &&
                window_->windowHandle()->isExposed()) {
                awaiting_expose_ = false;
                resend_ = true;
                schedule();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void TranslucentKeyWindow::watch_native() {
    QWindow* native = window_ == nullptr ? nullptr : window_->windowHandle();
    if (native == nullptr) {
        return;
    }
    if (native != native_) {
        if (native_ != nullptr) {
            native_->removeEventFilter(this);
        }
        native_ = native;
        native->installEventFilter(this);
    }
    awaiting_expose_ = true;
}

QRect TranslucentKeyWindow::clock_ink(bool any_digits) const {
    const auto* label = qobject_cast<const QLabel*>(clock_.data());
    if (label == nullptr || window_ == nullptr || !label->isVisible() || label->text().isEmpty()) {
        return {};
    }
    const QFontMetrics metrics(label->font());
    const auto ink_of = [&](const QString& text) {
        const QRect laid =
            metrics.boundingRect(label->contentsRect(), static_cast<int>(label->alignment()), text);
        return text.contains(u'\n') ? laid
                                    : metrics.tightBoundingRect(text).translated(
                                          laid.left(), laid.top() + metrics.ascent());
    };
    const QString text = label->text();
    QRect ink = ink_of(text);
    if (any_digits) {
        // The same text with other digits: every time the clock may show in this form.
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            QString other = text;
            for (QChar& c : other) {
                if (c.isDigit()) {
                    c = QChar(digit);
                }
            }
            ink |= ink_of(other);
        }
    }
    ink.adjust(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin);
    ink &= label->rect();
    return ink.translated(label->mapTo(window_, QPoint(0, 0)));
}

TranslucentKeyWindow::ClockForm TranslucentKeyWindow::clock_form() const {
    const auto* label = qobject_cast<const QLabel*>(clock_.data());
    if (label == nullptr || window_ == nullptr || !label->isVisible()) {
        return {};
    }
    QString text = label->text();
    for (QChar& c : text) {
        if (c.isDigit()) {
            c = u'0';
        }
    }
    return {.text = text,
            .place = QRect(label->mapTo(window_, QPoint(0, 0)), label->size()),
            .font = label->font(),
            .shown = true};
}

void TranslucentKeyWindow::update_now() {
    posted_ = false;
    if (window_ == nullptr) {
        return;
    }
    const QRect whole = window_->rect();
    const QRect area = whole_ ? whole : (dirty_.boundingRect() & whole);
    const bool all = whole_;
    whole_ = false;
    dirty_ = QRegion();
    if (!area.isEmpty()) {
        if (before_render_) {
            before_render_();
        }
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window_->render(
            &image, QPoint(), QRegion(area),
            QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
        const QRegion band = drawn_pixels(image, key_).translated(area.topLeft());
        drawn_ = all ? band : drawn_.intersected(whole).subtracted(QRegion(area)).united(band);
        // Rendering a window not yet shown first lays it out, which asks for the area again.
        dirty_ -= QRegion(area);
        clock_box_ = clock_ink(true);
        clock_form_ = clock_form();
    }
    if (window_->windowHandle() == nullptr) {
        window_->winId();  // creates the native window, still hidden
    }
    send_input_shape();
}

void TranslucentKeyWindow::send_input_shape() {
    xcb_connection_t* connection = x_connection();
    if (connection == nullptr || window_->windowFlags().testFlag(Qt::WindowTransparentForInput)) {
        return;  // Qt's own input shape (none at all) stands
    }
    const QRegion input = clock_box_.isEmpty() ? drawn_ : drawn_.united(clock_box_);
    const WId id = window_->winId();
    if (!resend_ && id == sent_to_ && input == sent_) {
        return;  // a change of look that leaves the same pixels drawn (a focus, a selection)
    }
    resend_ = false;
    sent_to_ = id;
    sent_ = input;
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<size_t>(input.rectCount()));
    for (const QRect& r : input) {
        rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                         static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
    }
    // Goes out with the window's repaint, when Qt next flushes the connection.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                         XCB_CLIP_ORDERING_YX_BANDED, static_cast<xcb_window_t>(id), 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
}

VisualChange::VisualChange(QWidget* window, bool translucent) : window_(window) {
    if (window->testAttribute(Qt::WA_TranslucentBackground) == translucent) {
        return;
    }
    auto* top = dynamic_cast<TopWindow*>(window);
    if (top != nullptr && window->testAttribute(Qt::WA_WState_Created)) {
        shown_ = window->isVisible();
        active_ = window->isActiveWindow();
        menu_ = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu_ != nullptr) {
            menu_at_ = menu_->pos();
            menu_row_ = menu_->activeAction();
        }
        window->hide();
        top->drop_native_window();
        remade_ = true;
    }
    window->setAttribute(Qt::WA_TranslucentBackground, translucent);
}

void VisualChange::finish(const std::function<void()>& before_show) {
    if (!remade_ || !shown_ || window_ == nullptr) {
        return;
    }
    // Keyed from its first frame on the screen, as at start-up.
    if (before_show) {
        before_show();
    }
    window_->show();
    for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible() && child->windowHandle() != nullptr) {
            child->windowHandle()->setTransientParent(window_->windowHandle());
        }
    }
    if (active_) {
        window_->activateWindow();
    }
    if (menu_ != nullptr && !menu_->isVisible()) {
        menu_->popup(menu_at_);
        if (menu_row_ != nullptr) {
            menu_->setActiveAction(menu_row_);
        }
    }
}

}  // namespace velunor::qt
