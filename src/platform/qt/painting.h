// What a label's new text repaints: the label lays its text out in character cells, and a new
// text that keeps every cell in place repaints only the cells whose character changed (the clock,
// every second), as the rule in platform/text_cells.h says.
#pragma once

#include <QLabel>
#include <QString>
#include <optional>
#include <vector>

#include "platform/text_cells.h"

namespace velunor::qt {

// A label's text laid out as QLabel draws it: one cell per UTF-16 unit at its advance, in the
// label's own pixels from its left edge, how far the glyphs' ink may reach beyond their
// advances, and the rows of the label the line's ink may touch (from `top` up to `bottom`).
struct LabelLayout {
    std::vector<TextCell> cells;
    int overhang = 0;
    int top = 0;
    int bottom = 0;
};

// None when the label does not draw `text` as one line of plain text (word wrap, a line break,
// rich text, a mnemonic, a picture, selectable text, right-to-left text).
std::optional<LabelLayout> lay_out_label(const QLabel& label, const QString& text);

// Sets the label's text and repaints what text_repaint says: the changed cells only, where the
// new text keeps the old one's cells in place, else the label's whole width; either over the
// rows the old and the new line touch. Other texts repaint the whole label as QLabel does.
void set_label_text(QLabel& label, const QString& text);

}  // namespace velunor::qt
