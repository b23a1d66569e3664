// What the windows draw themselves: the main window's background with its labels and tabs, and
// the list box's entries.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text_cells.h"
#include "platform/win32/controls.h"

namespace velunor::win32 {

// The window's background and, in the form's order, every shown control it draws itself, into
// `dc` covering the whole client area.
void paint_window(HDC dc, const RECT& client, Rgb background, WindowId id, const Controls& controls,
                  const Scale& scale);
// A label's text laid out as the window draws it on one line in a label `width` device pixels
// wide: one cell per UTF-16 unit at its advance, from the label's left edge, and how far the
// glyphs' ink may reach beyond their advances.
struct LabelLayout {
    std::vector<TextCell> cells;
    int overhang = 0;
};
// None when the label is not drawn on a single line, or its face tells no glyph's ink.
std::optional<LabelLayout> lay_out_label(HDC dc, const Control& label, const std::string& text,
                                         int width);
// One entry of the list box: its text on the list's background, or on the selection's colour.
void draw_list_entry(const DRAWITEMSTRUCT& item, const Control& list);

}  // namespace velunor::win32
