// The two windows and their controls, made from the forms (platform/forms.h).
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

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
// The installed face for each face the forms name: the face itself or the first installed
// look-alike, looked up once. Asking whether a face is installed enumerates the system's fonts,
// which costs more than making a font, and every control would ask again.
class FontFaces {
  public:
    // The face's name to ask for; null for the platform's default or when none is installed.
    const wchar_t* installed(FontFace face);

  private:
    static constexpr size_t kFaces = static_cast<size_t>(FontFace::half_width_space) + 1;
    std::array<std::optional<std::wstring>, kFaces> found_{};  // empty: none installed
};

// Every control of the window, in the form's order, with its font, text and colours.
void build_controls(WindowId id, HWND window, HINSTANCE instance, const Scale& scale,
                    FontFaces& faces, Controls& controls);
// The font a control's form names, at the scale's size, in the face `faces` finds for it. The
// main window's texts are drawn without anti-aliasing.
HFONT make_font(const ControlForm& form, const Scale& scale, FontFaces& faces);
// Moves a control's child window to its place (and a group box's controls with it).
void place_control(const Controls& controls, ControlId id, const Scale& scale);
// Shows or hides a control's child window (and a group box's controls) as their flags say.
void show_control(const Controls& controls, ControlId id);

}  // namespace velunor::win32
