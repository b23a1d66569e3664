// The clock's characters as small windows of their own, over a colour-keyed window on an X
// display without a compositor.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

namespace velunor::qt {

// Without a compositor a colour-keyed window is shown through its shape, and the X server
// revalidates the whole shape whenever it changes: with a long list that is thousands of
// rectangles, and a window manager copies them to its frame as well. A clock that changes every
// second would make the whole shape change every second. Instead, each character of the clock
// is a small window of its own, not managed by the window manager, filled with the clock's
// colour and shaped as the character's glyph; a new text reshapes only the characters that
// changed, and the large window's shape leaves the clock out and stays as it is.
//
// Where nothing but the desktop lies beneath the label, a backdrop stands in for it there: a
// plain window stacked directly below the large window's frame, showing the root window's
// background and letting every click through. The pixels a glyph leaves then are the backdrop's
// to repaint, not the root window's: the root's visible region is the whole screen but the
// holes of every shape above it (thousands of rectangles for a long list), and the server clips
// each rectangle it repaints there against every one of them. As soon as any other window lies
// beneath the label the backdrop goes, since it would hide that window.
//
// The glyphs are drawn once per character and kept. The label itself is no longer painted (its
// updates are off while the windows stand in for it): it still holds the text, and draws it
// when rendered on its own. The windows sit directly above the large
// window (its window manager's frame), follow it when it moves, is raised, lowered, covered,
// hidden or shown, and hand the clicks they get on to it as its own.
class ClockWindows final : public QObject, public QAbstractNativeEventFilter {
  public:
    // Null where the label cannot be shown this way: not on X, or where Qt scales.
    static std::unique_ptr<ClockWindows> create(QWidget* label, QRgb key, bool click_through);
    ~ClockWindows() override;
    ClockWindows(const ClockWindows&) = delete;
    ClockWindows& operator=(const ClockWindows&) = delete;

    QWidget* label() const { return label_; }
    // Brings the windows up to date with the label: its text, colour, font, place and whether
    // it shows. False when the label's drawing cannot be made of its characters' glyphs
    // exactly; the label must then be drawn by its window again.
    bool sync();

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A character's glyph, with its pen origin at (0, 0).
    struct Glyph {
        QRegion region;
        QRect box;  // the image it was drawn in, around the pen
        // The region as a 1-bit pixmap of the box's size on the server, made the first time
        // the glyph is shown: a window is then reshaped by naming it and where it lies, in one
        // short request, rather than by sending the region's rectangles every time.
        uint32_t mask = 0;
    };
    struct Cell {
        uint32_t window = 0;
        QString text;       // the character shown
        QRect box;          // the window's place, in the large window's coordinates: the label's
        QRegion shape;      // in the window's own coordinates
        uint32_t mask = 0;  // the glyph's mask the window is shaped by, and where it lies
        QPoint offset;
        bool mapped = false;
    };

    // Where the text starts in the label: a whole pixel, and the 64ths of a pixel added to each
    // pen before it is cut to a whole pixel.
    struct Origin {
        QPoint whole;
        int phase = 0;
    };

    ClockWindows(QWidget* label, QRgb key, bool click_through);
    Glyph& glyph(const QString& character);
    // Shapes the cell's window as the glyph with its pen at `pen` in the label, unless it is
    // shaped so already.
    void reshape(Cell& cell, Glyph& drawn, QPoint pen);
    uint32_t mask_of(Glyph& drawn);
    void forget_glyphs();
    // Where the text of this width starts, found by drawing the label once; false when the
    // glyphs put side by side do not match the label's drawing. Pens and width in 64ths.
    bool find_origin(const QStringList& characters, const std::vector<int>& pens, int width,
                     Origin& origin);
    void place(Cell& cell, const QRect& box);
    void restack();
    void find_frame();
    bool shown() const;
    void sync_mapping();
    // The backdrop: made with the first cell, put at the label's place, and shown while the
    // cells are and nothing but the root window lies beneath the label.
    void place_backdrop();
    void check_beneath_soon();
    void check_beneath();
    void sync_backdrop();
    uint32_t pixel_of(QColor colour) const;

    QPointer<QWidget> label_;
    QPointer<QWidget> window_;
    QRgb key_;
    bool click_through_;
    void* connection_ = nullptr;  // the xcb connection Qt uses
    uint32_t root_ = 0;
    uint32_t frame_ = 0;  // the window manager's frame of the window, or the window itself
    uint32_t backdrop_ = 0;
    QRect backdrop_box_;  // on the screen
    bool backdrop_mapped_ = false;
    bool beneath_bare_ = false;  // no other window beneath the backdrop's place
    QTimer beneath_check_;       // news of several windows in one turn of the loop make one check
    bool frame_mapped_ = true;
    uint32_t root_mask_before_ = 0;

    QFont font_;
    QColor colour_;
    QRect label_box_;  // the label in the window's coordinates
    int alignment_ = 0;
    qint64 palette_key_ = 0;
    bool enabled_ = true;
    QHash<QString, Glyph> glyphs_;
    QHash<int, Origin> origins_;  // by the text's width in 64ths
    std::vector<Cell> cells_;
    uint32_t mask_gc_ = 0;  // draws into the glyphs' masks
};

// The characters of a text, one code point each.
QStringList characters_of(const QString& text);

}  // namespace velunor::qt
