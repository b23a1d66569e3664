// The two windows and their controls, made from the forms (platform/forms.h).
#pragma once

#include <windows.h>

#include "platform/win32/controls.h"
#include "platform/win32/scale.h"

namespace velunor::win32 {

// The class of both top-level windows; `procedure` gets their messages, and `user` (the
// toolkit) arrives with WM_NCCREATE.
void register_window_class(HINSTANCE instance, WNDPROC procedure);
// A window without frame or title bar at `device_rect`, hidden, owned by `owner` (none for the
// main window, which so gets its own taskbar button).
HWND create_window(WindowId id, HINSTANCE instance, HWND owner, const Rect& device_rect,
                   void* user);
// Every control of the window, in the form's order, with its font, text and colours.
void build_controls(WindowId id, HWND window, HINSTANCE instance, const Scale& scale,
                    Controls& controls);
// The font a control's form names, at the scale's size: the form's face or the first installed
// look-alike. The main window's texts are drawn without anti-aliasing.
HFONT make_font(const ControlForm& form, const Scale& scale);
// Moves a control's child window to its place (and a group box's controls with it).
void place_control(const Controls& controls, ControlId id, const Scale& scale);
// Shows or hides a control's child window (and a group box's controls) as their flags say.
void show_control(const Controls& controls, ControlId id);

}  // namespace velunor::win32
