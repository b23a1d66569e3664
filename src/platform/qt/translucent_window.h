// Colour-keyed top-level windows where a compositing manager blends the windows: the window is
// drawn with an alpha channel, the key colour as fully transparent pixels.
#pragma once

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace velunor::qt {

// Makes the key colour of a window's palettes (its own and its controls') fully transparent, so
// that those pixels show what lies beneath, and keeps the window's input shape equal to the
// pixels that are drawn: clicks on the transparent pixels reach what lies beneath. The window
// keeps its whole bounding shape, so the X server and the window manager never revalidate a
// shape of thousands of rectangles, and the input shape changes only when the look of a control
// other than the clock changes: the clock's ink box is in the input shape whole, so its ticks
// change nothing but its pixels. The window must be made translucent
// (Qt::WA_TranslucentBackground) before its native window exists.
class TranslucentKeyWindow final : public QObject {
  public:
    // `clock` (may be null) is the label that changes every second. before_render runs before
    // the window is rendered: it brings up to date what the window would otherwise only lay out
    // later (a list's entries).
    TranslucentKeyWindow(QWidget* window, QRgb key, QWidget* clock,
                         std::function<void()> before_render = {});
    // Gives the palettes their key colour back.
    ~TranslucentKeyWindow() override;
    TranslucentKeyWindow(const TranslucentKeyWindow&) = delete;
    TranslucentKeyWindow& operator=(const TranslucentKeyWindow&) = delete;

    // The control's look has changed at its place.
    void invalidate(QWidget* control);
    void invalidate_all();
    // Sets the input shape from the collected changes now (creating the native window if need be).
    void update_now();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void schedule();
    // Rewrites the key colour of the widget's own palette to be transparent (or opaque again).
    void key_palette(QWidget* widget, bool transparent);
    // Where the clock's current text has ink, in the window's coordinates, with a margin; with
    // `any_digits`, where the same text with any other digits would have it too.
    QRect clock_ink(bool any_digits) const;
    // The clock's text with its digits as 0, its place in the window and its face: what the
    // clock's box depends on.
    struct ClockForm {
        QString text;
        QRect place;
        QFont font;
        bool shown = false;
        bool operator==(const ClockForm&) const = default;
    };
    ClockForm clock_form() const;
    void send_input_shape();
    // Watches the native window for its first Expose after a show.
    void watch_native();

    QPointer<QWidget> window_;
    QPointer<QWidget> clock_;
    QRgb key_;
    std::function<void()> before_render_;
    QRegion drawn_;         // the pixels drawn, as last rendered
    QRect clock_box_;       // the clock's ink box held in the input shape
    ClockForm clock_form_;  // what the box was taken for
    QRegion dirty_;
    bool whole_ = true;  // the next update renders the whole window
    bool posted_ = false;
    bool resend_ = false;           // the input shape goes out again though nothing changed
    QPointer<QWindow> native_;      // the native window watched for Expose
    bool awaiting_expose_ = false;  // shown, not yet exposed
    QRegion sent_;                  // the input shape last sent
    WId sent_to_ = 0;               // the native window it went to
};

// Makes a window translucent or not. The visual (with an alpha channel or without) is chosen when
// the native window is made, so a window that has one already is hidden and loses it; finish()
// shows it again, on a new native window, as it was: the keyboard, a menu open over it, dialogs
// over it.
class VisualChange {
  public:
    VisualChange(QWidget* window, bool translucent);
    VisualChange(const VisualChange&) = delete;
    VisualChange& operator=(const VisualChange&) = delete;
    ~VisualChange() = default;

    // Call once the window's look is set up again; `before_show` runs before it is shown.
    void finish(const std::function<void()>& before_show);

  private:
    QPointer<QWidget> window_;
    bool remade_ = false;
    bool shown_ = false;
    bool active_ = false;
    QPointer<QMenu> menu_;  // hiding the window closes it: it opens again where it was
    QPoint menu_at_;
    QPointer<QAction> menu_row_;
};

}  // namespace velunor::qt
