// Which part of a single-line label a new text repaints. The label's text is laid out in cells,
// one per character, each at its advance; while every character keeps its place (as the clock's
// digits do in a face whose digits share one width), a tick repaints only the cells whose
// character changed. Anything else repaints the whole label.
#pragma once

#include <span>
#include <vector>

namespace velunor {

// One character of a laid-out text and its advance, in pixels from the label's left edge.
struct TextCell {
    char32_t character = 0;
    int left = 0;
    int right = 0;
};

// A run of the label's columns, [left, right), over the label's whole height.
struct CellSpan {
    int left = 0;
    int right = 0;
    bool operator==(const CellSpan&) const = default;
};

struct TextRepaint {
    bool whole = false;           // the whole label; `spans` is then empty
    std::vector<CellSpan> spans;  // otherwise these, left to right; none when nothing changed
    bool operator==(const TextRepaint&) const = default;
};

// What changes from the text laid out as `before` to the text laid out as `after`, in a label
// `width` pixels wide whose glyphs' ink reaches at most `overhang` pixels beyond their advances.
// Changed cells are widened by the overhang, cut at the label's edges and merged where they
// touch. The whole label repaints when the count of cells differs, when any cell moved or
// changed width, or when a changed cell holds anything but printable ASCII (a character that
// may be drawn joined to its neighbours).
TextRepaint text_repaint(std::span<const TextCell> before, std::span<const TextCell> after,
                         int overhang, int width);

}  // namespace velunor
