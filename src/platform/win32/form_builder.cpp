/*
 * Makes the two top-level windows and their controls from the forms: one window class for both, a
 * frameless popup per window, and for each control of a window its font, its starting state and,
 * unless the window draws it, a child window of the matching system class. FontFaces remembers per
 * requested face which installed name answers it, so that build_controls and make_font enumerate
 * the system's fonts at most once per face for each FontFaces object. After build_controls,
 * place_control and show_control bring a control's child window, and those of the controls whose
 * parent it is, in line with the Controls state when that changes.
 */
#include "platform/win32/form_builder.h"

#include <windows.h>

#include <commctrl.h>

#include <iterator>

#include "platform/win32/wide_text.h"

namespace velunor::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"VelunorWindow";

// True if any font family matches the face name; the callback stops the enumeration at the first
// match by returning 0, and DEFAULT_CHARSET asks for the face in every character set.
bool face_installed(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // At most LF_FACESIZE - 1 characters go into the zeroed structure, so the name always ends in
    // a zero.
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    HDC screen = GetDC(nullptr);
    bool found = false;
    EnumFontFamiliesExW(
        screen, &wanted,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found_flag) -> int {
            *reinterpret_cast<bool*>(found_flag) = true;  // NOLINT
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);  // NOLINT
    ReleaseDC(nullptr, screen);
    return found;
}

// The interface font of the system (the one message boxes use).
LOGFONTW interface_font() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // Falls back to the stock GUI font's description when the system metrics cannot be read.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE) {
        return metrics.lfMessageFont;
    }
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font;
}

// SS_NOPREFIX shows an ampersand as itself. Only left-aligned text can be kept from wrapping, and
// SS_CENTERIMAGE centres vertically only unwrapped text, the same case in which the window-drawn
// labels centre theirs.
DWORD text_style(const ControlForm& form) {
    DWORD style = SS_NOPREFIX;
    switch (form.horizontal) {
        case HorizontalAlign::left:
            style |= form.word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
            break;
        case HorizontalAlign::centre:
            style |= SS_CENTER;
            break;
        case HorizontalAlign::right:
            style |= SS_RIGHT;
            break;
    }
    if (form.vertical == VerticalAlign::centre && !form.word_wrap) {
        style |= SS_CENTERIMAGE;
    }
    return style;
}

struct ChildClass {
    const wchar_t* name;
    DWORD style;
    DWORD ex_style;
};

ChildClass child_class(const ControlForm& form) {
    switch (form.kind) {
        case ControlKind::transparent_label:
        case ControlKind::label:
        case ControlKind::tab_label:
            return {L"STATIC", text_style(form) | WS_CLIPSIBLINGS, 0};
        case ControlKind::group_box:
            return {L"BUTTON", BS_GROUPBOX | WS_CLIPSIBLINGS, 0};
        // LBS_NODATA with fixed owner-drawn rows keeps no strings in the list box: each row is
        // painted from the Control's entries, and LBS_NOTIFY sends selection and click
        // notifications to the parent.
        case ControlKind::list_box:
            return {L"LISTBOX",
                    LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                        WS_VSCROLL | WS_TABSTOP,
                    0};
        case ControlKind::edit_line:
            return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case ControlKind::edit_short_int:
            // The short-integer box is the one edit with a thin border instead of the sunken
            // client edge, and its text is centred.
            return {L"EDIT", ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 0};
        case ControlKind::edit_note:
            return {L"EDIT", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_TABSTOP,
                    WS_EX_CLIENTEDGE};
        case ControlKind::date_box:
            return {DATETIMEPICK_CLASSW, DTS_LONGDATEFORMAT | WS_TABSTOP, 0};
        case ControlKind::button:
            return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    }
    // Reached for any kind no case names: a plain static with no style bits.
    return {L"STATIC", 0, 0};
}

// The date box starts at today, carrying the time of day of now.
void start_date_box(Control& control) {
    // Both bounds are set (GDTR_MIN | GDTR_MAX), the upper one at 31 December 9999.
    SYSTEMTIME range[2]{};
    range[0].wYear = 1753;  // the earliest date the date picker shows
    range[0].wMonth = 1;
    range[0].wDay = 1;
    range[1].wYear = 9999;
    range[1].wMonth = 12;
    range[1].wDay = 31;
    SendMessageW(control.hwnd, DTM_SETRANGE, GDTR_MIN | GDTR_MAX,
                 reinterpret_cast<LPARAM>(range));  // NOLINT
    // The long date as the clock writes it (2026年12月11日): the locale's own long format may
    // add the weekday, which does not fit the box.
    SendMessageW(control.hwnd, DTM_SETFORMATW, 0,
                 reinterpret_cast<LPARAM>(L"yyyy'年'M'月'd'日'"));  // NOLINT
    // One reading of the clock gives both the date shown and the kept time of day, so they belong
    // to the same instant.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    control.hour = now.wHour;
    control.minute = now.wMinute;
    control.second = now.wSecond;
    SendMessageW(control.hwnd, DTM_SETSYSTEMTIME, GDT_VALID,
                 reinterpret_cast<LPARAM>(&now));  // NOLINT
}

}  // namespace

// Text drawn straight on the main window's colour key is drawn without anti-aliasing: blended
// edge pixels would be neither the key nor the text's colour and would stay as a pink fringe.
const wchar_t* FontFaces::installed(FontFace face) {
    // Each face has its own slot; the first call fills it, and emplace() first leaves an empty
    // name meaning asked and none found, so a face with no installed name is not enumerated again.
    std::optional<std::wstring>& found = found_.at(static_cast<size_t>(face));
    if (!found) {
        found.emplace();
        // The names are tried in order and the first installed one wins.
        for (const std::string_view name : form::face_names(face)) {
            if (std::wstring wide = to_wide(name); face_installed(wide.c_str())) {
                found = std::move(wide);
                break;
            }
        }
    }
    return found->empty() ? nullptr : found->c_str();
}

HFONT make_font(const ControlForm& form, const Scale& scale, FontFaces& faces) {
    // Starting from the interface font keeps its fields for whatever the form leaves unset: its
    // face when none is found, its height when the pixel height is 0 or less.
    LOGFONTW font = interface_font();
    const FontForm& f = form.font;
    if (const wchar_t* face = faces.installed(f.face)) {
        wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
        font.lfCharSet = DEFAULT_CHARSET;
    }
    if (f.pixel_height > 0) {
        font.lfHeight = -scale.to_device(f.pixel_height);  // the character height
    }
    font.lfWeight = f.bold ? FW_BOLD : FW_NORMAL;
    font.lfQuality =
        window_of(form.id) == WindowId::main ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY;
    return CreateFontIndirectW(&font);
}

void register_window_class(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS makes the system send double-click messages to both windows; no background brush
    // is set, so the default erase paints nothing.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));         // NOLINT
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
}

HWND create_window(WindowId id, HINSTANCE instance, HWND owner, const Rect& device_rect,
                   void* user) {
    // No WS_VISIBLE, so the window starts hidden; the main window clips its children so that
    // filling its background does not paint over them.
    const DWORD style = WS_POPUP | (id == WindowId::main ? WS_CLIPCHILDREN : 0);
    return CreateWindowExW(0, kWindowClass, L"", style, device_rect.left, device_rect.top,
                           device_rect.width, device_rect.height, owner, nullptr, instance, user);
}

void build_controls(WindowId id, HWND window, HINSTANCE instance, const Scale& scale,
                    FontFaces& faces, Controls& controls) {
    // Every form is visited and only this window's are built; a control's state and font are
    // filled in even when the window draws it, since drawing reads them.
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) != id) {
            continue;
        }
        Control& control = at(controls, form.id);
        control.form = &form;
        control.rect = form.rect;
        control.text = std::string(form.text);
        control.text_colour = form.text_colour;
        // A single background colour fills all three gradient stops, so a tab with one paints
        // flat.
        if (form.background) {
            control.gradient = {*form.background, *form.background, *form.background};
        }
        control.font = make_font(form, scale, faces);
        if (drawn_by_window(form)) {
            continue;
        }
        const ChildClass cls = child_class(form);
        const Rect r = scale.to_device(rect_in_window(controls, form.id));
        // List boxes and date boxes start without window text: the list's rows come from entries
        // and the date from start_date_box.
        const std::wstring text =
            form.kind == ControlKind::list_box || form.kind == ControlKind::date_box
                ? std::wstring()
                : to_control_text(form.text);
        control.hwnd = CreateWindowExW(
            cls.ex_style, cls.name, text.c_str(), WS_CHILD | WS_VISIBLE | cls.style, r.left, r.top,
            r.width, r.height, window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(identifier_of(form.id))),  // NOLINT
            instance, nullptr);
        // FALSE: no redraw, the window being newly made.
        SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(control.font),  // NOLINT
                     FALSE);
        if (form.kind == ControlKind::list_box) {
            // Every row gets this one height, in device pixels.
            SendMessageW(control.hwnd, LB_SETITEMHEIGHT, 0,
                         scale.to_device(form::kListEntryHeight));
        } else if (form.kind == ControlKind::date_box) {
            start_date_box(control);
        }
    }
    // Controls listed later lie over those before them; the tab order follows the form's order
    // of the inputs, which is the order of creation. So the labels and then the group boxes,
    // which take no input, go below everything else.
    for (const ControlKind kind :
         {ControlKind::transparent_label, ControlKind::label, ControlKind::group_box}) {
        // Each move to the bottom goes below everything, so group boxes end below labels, labels
        // below transparent labels, and within one kind a later form below an earlier one;
        // window-drawn controls have no handle and are skipped.
        for (const ControlForm& form : form::kControls) {
            if (window_of(form.id) == id && form.kind == kind && at(controls, form.id).hwnd) {
                SetWindowPos(at(controls, form.id).hwnd, HWND_BOTTOM, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
        }
    }
}

void place_control(const Controls& controls, ControlId id, const Scale& scale) {
    for (const ControlForm& form : form::kControls) {
        const Control& control = at(controls, form.id);
        // The control itself and each control whose parent it is, one level down, are moved, since
        // a child's place in the window follows its parent's; controls without a child window are
        // skipped.
        if (control.hwnd == nullptr || (form.id != id && form.parent != id)) {
            continue;
        }
        const Rect r = scale.to_device(rect_in_window(controls, form.id));
        SetWindowPos(control.hwnd, nullptr, r.left, r.top, r.width, r.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void show_control(const Controls& controls, ControlId id) {
    for (const ControlForm& form : form::kControls) {
        const Control& control = at(controls, form.id);
        if (control.hwnd == nullptr || (form.id != id && form.parent != id)) {
            continue;
        }
        // shown() joins the control's own flag with its group box's.
        const bool visible = shown(controls, form.id);
        // The window's own flag: IsWindowVisible says false for every control of a window that
        // is not shown yet.
        const bool flagged = (GetWindowLongPtrW(control.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
        if (flagged != visible) {
            // Changed only when the style flag differs; SW_SHOWNA shows without activating.
            ShowWindow(control.hwnd, visible ? SW_SHOWNA : SW_HIDE);
        }
    }
}

}  // namespace velunor::win32
