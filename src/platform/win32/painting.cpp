/*
 * Paints what no child window draws: paint_window fills a window's client area with its background
 * and then draws its window-drawn labels and tabs, tabs over a three-colour gradient, and
 * draw_list_entry paints one owner-drawn list box row from the Control's entries. lay_out_label
 * measures a single-line label the way draw_text places it, giving each UTF-16 unit's pixel span
 * from the label's left edge. text_format is shared by drawing and measuring, so both agree on
 * alignment and line breaking.
 */
#include "platform/win32/painting.h"

#include <algorithm>

#include "platform/win32/wide_text.h"

namespace velunor::win32 {

namespace {

RECT to_rect(const Rect& r) {
    return {r.left, r.top, r.left + r.width, r.top + r.height};
}

// Shifting an 8-bit channel left by 8 puts it in the high byte: 0xFF becomes 0xFF00, full
// intensity; alpha stays 0.
TRIVERTEX vertex(LONG x, LONG y, Rgb colour) {
    // GradientFill takes 16-bit channels.
    return {x,
            y,
            static_cast<COLOR16>(colour.r << 8),
            static_cast<COLOR16>(colour.g << 8),
            static_cast<COLOR16>(colour.b << 8),
            0};
}

// Top to middle from the first colour to the second, middle to bottom to the third.
void fill_gradient(HDC dc, const RECT& r, const std::array<Rgb, 3>& colours) {
    const LONG middle = r.top + (r.bottom - r.top) / 2;
    TRIVERTEX vertices[] = {vertex(r.left, r.top, colours[0]), vertex(r.right, middle, colours[1]),
                            vertex(r.left, middle, colours[1]),
                            vertex(r.right, r.bottom, colours[2])};
    // Two rectangles, vertices 0–1 and 2–3: with top 0 and bottom 21 the middle is 10, so the
    // first colour runs into the second over rows 0–10 and the second into the third below.
    GRADIENT_RECT halves[] = {{0, 1}, {2, 3}};
    GradientFill(dc, vertices, 4, halves, 2, GRADIENT_FILL_RECT_V);
}

// Word-wrapped text breaks at words; otherwise only vertical centring makes it a single line,
// which is also the only case lay_out_label measures.
UINT text_format(const ControlForm& form) {
    UINT format = DT_NOPREFIX;
    switch (form.horizontal) {
        case HorizontalAlign::left:
            format |= DT_LEFT;
            break;
        case HorizontalAlign::centre:
            format |= DT_CENTER;
            break;
        case HorizontalAlign::right:
            format |= DT_RIGHT;
            break;
    }
    if (form.word_wrap) {
        format |= DT_WORDBREAK;
    } else if (form.vertical == VerticalAlign::centre) {
        format |= DT_SINGLELINE | DT_VCENTER;
    }
    return format;
}

// The text inside the control's rectangle, cut at its edges.
void draw_text(HDC dc, const Control& control, RECT r) {
    std::wstring text = to_control_text(control.text);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, to_colorref(control.text_colour.value_or(kBlack)));
    // The font is selected for the call and the previous one put back, so the DC leaves as it
    // came.
    HGDIOBJ old = SelectObject(dc, control.font);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, text_format(*control.form));
    SelectObject(dc, old);
}

}  // namespace

void paint_window(HDC dc, const RECT& client, Rgb background, WindowId id, const Controls& controls,
                  const Scale& scale) {
    // The whole client area is filled first, with a brush made and deleted on each paint.
    HBRUSH brush = CreateSolidBrush(to_colorref(background));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) != id || !drawn_by_window(form) || !shown(controls, form.id)) {
            continue;
        }
        const Control& control = at(controls, form.id);
        const RECT r = to_rect(scale.to_device(rect_in_window(controls, form.id)));
        // Only tabs get the gradient; labels draw their text straight on the background.
        if (form.kind == ControlKind::tab_label) {
            fill_gradient(dc, r, control.gradient);
        }
        draw_text(dc, control, r);
    }
}

std::optional<LabelLayout> lay_out_label(HDC dc, const Control& label, const std::string& text,
                                         int width) {
    const UINT format = text_format(*label.form);
    if ((format & DT_SINGLELINE) == 0) {
        return std::nullopt;
    }
    const std::wstring wide = to_control_text(text);
    const int count = static_cast<int>(wide.size());
    HGDIOBJ old = SelectObject(dc, label.font);
    std::vector<int> extents(wide.size());
    SIZE size{};
    // With a maximum extent of 0 and no fit count, extents[i] receives the width of the first i+1
    // units, e.g. 7 and 15 for units 7 and 8 pixels wide.
    bool told =
        GetTextExtentExPointW(dc, wide.c_str(), count, 0, nullptr, extents.data(), &size) != FALSE;
    TEXTMETRICW metrics{};
    told = told && GetTextMetricsW(dc, &metrics) != FALSE;
    // The ink beyond the advances: the glyphs' A and C widths where negative, a synthesised
    // bold's overhang, and a pixel of smoothing.
    int reach = 0;
    for (const wchar_t c : wide) {
        ABC abc{};
        // Any failed query ends the loop, and the function returns none after the font is
        // restored.
        if (!told || GetCharABCWidthsW(dc, c, c, &abc) == FALSE) {
            told = false;
            break;
        }
        // A negative A or C width means ink past the advance on that side and its size counts;
        // positive widths add nothing.
        reach = std::max({reach, -abc.abcA, -abc.abcC});
    }
    SelectObject(dc, old);
    if (!told) {
        return std::nullopt;
    }
    LabelLayout layout;
    layout.overhang = reach + static_cast<int>(metrics.tmOverhang) + 1;
    // Where DrawTextW starts the line in the label.
    int x = 0;
    if ((format & DT_CENTER) != 0) {
        // As DT_CENTER places it: a 15-pixel line in a 40-pixel label starts at (40 - 15) / 2 =
        // 12, so the cells for the widths above are 12–19 and 19–27.
        x = (width - size.cx) / 2;
    } else if ((format & DT_RIGHT) != 0) {
        x = width - size.cx;
    }
    int before = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        layout.cells.push_back({static_cast<char32_t>(wide[i]), x + before, x + extents[i]});
        before = extents[i];
    }
    return layout;
}

void draw_list_entry(const DRAWITEMSTRUCT& item, const Control& list) {
    HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const COLORREF back =
        selected ? GetSysColor(COLOR_HIGHLIGHT) : to_colorref(list.background.value_or(kWhite));
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &item.rcItem, brush);
    DeleteObject(brush);
    // itemID is -1 when the list has no rows and only its focus is drawn; such a row, and any row
    // beyond entries, gets just the background.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= list.entries.size()) {
        return;
    }
    const std::wstring text = to_wide(list.entries[item.itemID].first);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, to_colorref(list.text_colour.value_or(kBlack)));
    HGDIOBJ old = SelectObject(dc, list.font);
    RECT r = item.rcItem;
    // Text starts two pixels in from the row's left edge, and DT_END_ELLIPSIS ends a long entry
    // with an ellipsis.
    r.left += 2;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    SelectObject(dc, old);
}

}  // namespace velunor::win32
