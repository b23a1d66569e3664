/*
 * Works out which columns of a label to repaint when its text changes. Cells are compared
 * pairwise. A move, a resize, a count change or a non-ASCII change gives a whole repaint.
 * Otherwise each changed cell's columns are widened and clipped, then sorted and merged into
 * disjoint spans.
 */
#include "platform/text_cells.h"

#include <algorithm>
#include <cstddef>

namespace velunor {

namespace {

bool drawn_alone(char32_t c) {
    return c >= U' ' && c <= U'~';
}

}  // namespace

TextRepaint text_repaint(std::span<const TextCell> before, std::span<const TextCell> after,
                         int overhang, int width) {
    if (before.size() != after.size()) {
        return {.whole = true, .spans = {}};
    }
    const int margin = std::max(0, overhang);
    std::vector<CellSpan> changed;
    for (size_t i = 0; i < after.size(); ++i) {
        const TextCell& was = before[i];
        const TextCell& is = after[i];
        if (was.left != is.left || was.right != is.right) {
            return {.whole = true, .spans = {}};
        }
        if (was.character == is.character) {
            continue;
        }
        if (!drawn_alone(was.character) || !drawn_alone(is.character)) {
            return {.whole = true, .spans = {}};
        }
        // With overhang 2 and width 100, a changed cell [10,18) gives [8,20); a cell [0,6) gives
        // [0,8), since its left edge is clipped at 0.
        const int left = std::max(0, std::min(is.left, is.right) - margin);
        const int right = std::min(width, std::max(is.left, is.right) + margin);
        if (left < right) {  // else wholly outside the label: nothing of it shows
            changed.push_back({left, right});
        }
    }
    std::sort(changed.begin(), changed.end(),
              [](const CellSpan& a, const CellSpan& b) { return a.left < b.left; });
    TextRepaint repaint;
    for (const CellSpan& span : changed) {
        // Spans that overlap or touch join: [8,20) and [16,28) become [8,28).
        if (!repaint.spans.empty() && span.left <= repaint.spans.back().right) {
            repaint.spans.back().right = std::max(repaint.spans.back().right, span.right);
        } else {
            repaint.spans.push_back(span);
        }
    }
    return repaint;
}

}  // namespace velunor
