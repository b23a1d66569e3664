// What the windows draw themselves: the main window's background with its labels and tabs, and
// the list box's entries.
#pragma once

#include <windows.h>

#include "platform/win32/controls.h"

namespace velunor::win32 {

// The window's background and, in the form's order, every shown control it draws itself, into
// `dc` covering the whole client area.
void paint_window(HDC dc, const RECT& client, Rgb background, WindowId id, const Controls& controls,
                  const Scale& scale);
// One entry of the list box: its text on the list's background, or on the selection's colour.
void draw_list_entry(const DRAWITEMSTRUCT& item, const Control& list);

}  // namespace velunor::win32
