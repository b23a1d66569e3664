#include "platform/qt/painting.h"

#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QRect>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace velunor::qt {

namespace {

// A label whose text may be selected draws it through a text control of its own.
constexpr Qt::TextInteractionFlags kSelectable =
    Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;

// Hinting and the rounding of glyph positions to whole pixels.
constexpr int kInkMargin = 2;

// The rectangle QLabel draws a plain text in: its contents less the margin and the indent.
QRect text_rect(const QLabel& label, Qt::Alignment align) {
    const int margin = label.margin();
    QRect rect = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() != 0) {
        indent = label.fontMetrics().horizontalAdvance(u'x') / 2 - margin;
    }
    if (indent > 0) {
        if ((align & Qt::AlignLeft) != 0) {
            rect.setLeft(rect.left() + indent);
        }
        if ((align & Qt::AlignRight) != 0) {
            rect.setRight(rect.right() - indent);
        }
    }
    return rect;
}

bool plain_text(const QLabel& label, const QString& text) {
    switch (label.textFormat()) {
        case Qt::PlainText:
            return true;
        case Qt::AutoText:
            return !Qt::mightBeRichText(text);
        default:
            return false;
    }
}

// What a label's layout of a text depends on: the text, the face as the label resolves it, the
// rectangle and the alignment the text is drawn in.
struct LayoutKey {
    QString text;
    QFont font;
    int dpi = 0;
    QRect rect;
    Qt::Alignment align;

    bool operator==(const LayoutKey& other) const {
        return text == other.text && font == other.font && dpi == other.dpi && rect == other.rect &&
               align == other.align;
    }
};

// None when the label does not draw `text` as one line of plain text.
std::optional<LayoutKey> layout_key(const QLabel& label, const QString& text) {
    if (label.wordWrap() || !plain_text(label, text) || text.contains(u'\n') ||
        (label.buddy() != nullptr && text.contains(u'&')) || !label.pixmap().isNull() ||
        (label.textInteractionFlags() & kSelectable) != 0 ||
        label.layoutDirection() != Qt::LeftToRight || text.isRightToLeft()) {
        return std::nullopt;
    }
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, label.alignment());
    return LayoutKey{.text = text,
                     .font = QFont(label.font(), &label),
                     .dpi = label.logicalDpiY(),
                     .rect = text_rect(label, align & Qt::AlignHorizontal_Mask),
                     .align = align};
}

std::optional<LabelLayout> shape(const LayoutKey& key, const QLabel& label) {
    // The text shaped once, as QPainter::drawText shapes it: one line, its natural width aligned
    // in the rect, each character's cell from its cursor position to the next one's.
    const QString& text = key.text;
    QTextLayout line_layout(text, key.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    line_layout.setTextOption(option);
    line_layout.beginLayout();
    QTextLine line = line_layout.createLine();
    line_layout.endLayout();
    if (!line.isValid() && !text.isEmpty()) {
        return std::nullopt;
    }
    const qreal width = line.isValid() ? line.naturalTextWidth() : 0;
    qreal start = key.rect.left();
    if ((key.align & Qt::AlignRight) != 0) {
        start += key.rect.width() - width;
    } else if ((key.align & Qt::AlignHCenter) != 0) {
        start += (key.rect.width() - width) / 2;
    }
    // The line's place as QPainter::drawText puts it, its height aligned in the rect, and the ink
    // of each glyph from the baseline.
    const QFontMetricsF metrics(key.font, &label);
    const qreal height = line.isValid() ? line.height() : metrics.height();
    const qreal ascent = line.isValid() ? line.ascent() : metrics.ascent();
    qreal line_top = key.rect.top();
    if ((key.align & Qt::AlignBottom) != 0) {
        line_top += key.rect.height() - height;
    } else if ((key.align & Qt::AlignVCenter) != 0) {
        line_top += (key.rect.height() - height) / 2;
    }
    // Lines drawn through or under the text lie within the line's height; other ink, the glyphs'
    // own. A mark or half of a surrogate pair is not measured alone: the label's whole height.
    const bool decorated = key.font.underline() || key.font.overline() || key.font.strikeOut();
    qreal ink_top = decorated ? 0 : height;
    qreal ink_bottom = decorated ? height : 0;
    bool measured = true;
    LabelLayout layout;
    layout.cells.reserve(static_cast<size_t>(text.size()));
    qreal reach = 0;
    // Each cursor position once: a cell ends where the next one starts.
    qreal left = text.isEmpty() ? 0 : line.cursorToX(0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const qreal right = line.cursorToX(static_cast<int>(i + 1));
        layout.cells.push_back({static_cast<char32_t>(c.unicode()),
                                static_cast<int>(std::floor(start + left)),
                                static_cast<int>(std::ceil(start + right))});
        left = right;
        reach = std::max({reach, -metrics.leftBearing(c), -metrics.rightBearing(c)});
        if (c.isSurrogate() || c.isMark()) {
            measured = false;
        } else if (!c.isSpace()) {
            const QRectF ink = metrics.boundingRect(c);
            ink_top = std::min(ink_top, ascent + ink.top());
            ink_bottom = std::max(ink_bottom, ascent + ink.bottom());
        }
    }
    layout.overhang = static_cast<int>(std::ceil(reach)) + kInkMargin;
    if (!measured) {
        layout.bottom = label.height();
    } else if (ink_top < ink_bottom) {
        layout.top = std::max(0, static_cast<int>(std::floor(line_top + ink_top)) - kInkMargin);
        layout.bottom = std::min(label.height(),
                                 static_cast<int>(std::ceil(line_top + ink_bottom)) + kInkMargin);
    }
    return layout;
}

// The layout of the text a label shows, kept on the label (as a child object, which goes with
// it): the label's next new text needs it as the old text's layout, and shaping that again would
// double the work of each tick of the clock.
class KeptLayout final : public QObject {
  public:
    using QObject::QObject;
    LayoutKey key;
    LabelLayout layout;
};

}  // namespace

std::optional<LabelLayout> lay_out_label(const QLabel& label, const QString& text) {
    const std::optional<LayoutKey> key = layout_key(label, text);
    return key ? shape(*key, label) : std::nullopt;
}

void set_label_text(QLabel& label, const QString& text) {
    const QString before = label.text();
    if (before == text) {
        return;
    }
    if (!label.isVisible() || !label.updatesEnabled()) {
        label.setText(text);
        return;
    }
    auto* kept = label.findChild<KeptLayout*>(QString(), Qt::FindDirectChildrenOnly);
    std::optional<LabelLayout> was;
    if (const std::optional<LayoutKey> key = layout_key(label, before)) {
        if (kept != nullptr && kept->key == *key) {
            was = kept->layout;
        } else {
            was = shape(*key, label);
        }
    }
    std::optional<LabelLayout> is;
    if (const std::optional<LayoutKey> key = layout_key(label, text)) {
        is = shape(*key, label);
        if (is) {
            if (kept == nullptr) {
                kept = new KeptLayout(&label);
            }
            kept->key = *key;
            kept->layout = *is;
        }
    }
    const TextRepaint repaint =
        was && is ? text_repaint(was->cells, is->cells, std::max(was->overhang, is->overhang),
                                 label.width())
                  : TextRepaint{.whole = true, .spans = {}};
    if (!was || !is) {
        label.setText(text);
        return;
    }
    // QLabel asks for its whole contents to be repainted on a new text: with its updates held
    // for the change, only the rows of the old and the new line are asked for (the controls that
    // overlap the label below or above its text are not drawn again), and of them the changed
    // cells alone where the characters keep their places.
    int top = was->top;
    int bottom = was->bottom;
    if (top >= bottom) {
        top = is->top;
        bottom = is->bottom;
    } else if (is->top < is->bottom) {
        top = std::min(top, is->top);
        bottom = std::max(bottom, is->bottom);
    }
    const int rows = bottom - top;
    label.setAttribute(Qt::WA_UpdatesDisabled, true);
    label.setText(text);
    label.setAttribute(Qt::WA_UpdatesDisabled, false);
    if (rows <= 0) {
        return;
    }
    if (repaint.whole) {
        label.update(QRect(0, top, label.width(), rows));
        return;
    }
    for (const CellSpan& span : repaint.spans) {
        label.update(QRect(span.left, top, span.right - span.left, rows));
    }
}

}  // namespace velunor::qt
