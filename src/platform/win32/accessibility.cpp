/*
 * Builds what a screen reader sees of the program's windows. window_children turns a window's
 * shown controls into accessible children: window-drawn labels carry their own name, place, role
 * and state, while real child windows carry only their hwnd. Impl wraps these children, and the
 * list box's entries, in lazily made client objects that requery on every call. Annotations names
 * control windows through the accessibility property service. The announce and set functions raise
 * WinEvents that name children by their 1-based place in main_window_children, so those numbers
 * and the objects' children come from the same list.
 */
#include "platform/win32/accessibility.h"

#include <oleacc.h>

#include <utility>

#include "platform/win32/toolkit_impl.h"
#include "platform/win32/wide_text.h"

namespace velunor::win32 {

// Children follow the order of form::kControls, and that order fixes the child numbers. A drawn
// child's rect is its device-pixel rect offset by the client origin. For example, origin (100,200)
// and rect left 10, top 5, 40×20 give RECT{110,205,150,225}.
std::vector<AccessibleChild> window_children(const Controls& controls, WindowId window,
                                             const Scale& scale, POINT origin) {
    std::vector<AccessibleChild> children;
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) != window || !shown(controls, form.id)) {
            continue;
        }
        const Control& c = at(controls, form.id);
        AccessibleChild child;
        child.id = form.id;
        // Labels the window paints have no window of their own, so all they tell a screen reader
        // is set here. Controls with an hwnd are answered by the system's own object for that
        // window.
        if (drawn_by_window(form)) {
            if (c.text.empty()) {
                continue;  // an empty label says nothing
            }
            const Rect r = scale.to_device(rect_in_window(controls, form.id));
            child.name = to_wide(c.text);
            child.screen = RECT{origin.x + r.left, origin.y + r.top, origin.x + r.left + r.width,
                                origin.y + r.top + r.height};
            if (form.kind == ControlKind::tab_label) {
                child.role = ROLE_SYSTEM_PAGETAB;
                child.state = STATE_SYSTEM_SELECTABLE | (c.selected ? STATE_SYSTEM_SELECTED : 0);
            } else {
                // Drawn labels other than tabs keep the child's default role and only read as
                // read-only.
                child.state = STATE_SYSTEM_READONLY;
            }
        } else if (c.hwnd != nullptr) {
            child.hwnd = c.hwnd;
        } else {
            continue;
        }
        children.push_back(std::move(child));
    }
    return children;
}

std::vector<AccessibleChild> main_window_children(const Controls& controls, const Scale& scale,
                                                  POINT origin) {
    return window_children(controls, WindowId::main, scale, origin);
}

LONG client_role(WindowRole role) {
    return role == WindowRole::dialog ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_WINDOW;
}

// Only the order matters here, not places, so the list is built at the base DPI with a zero
// origin. The result counts from 1 because 0 is CHILDID_SELF. Controls of the edit window are
// never in this list, so they give no number.
std::optional<LONG> child_number(const Controls& controls, ControlId id) {
    const std::vector<AccessibleChild> children =
        main_window_children(controls, Scale(Scale::kBaseDpi), POINT{});
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].id == id) {
            return static_cast<LONG>(i) + 1;
        }
    }
    return std::nullopt;
}

std::optional<size_t> list_selection(HWND list) {
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    return selected == LB_ERR ? std::nullopt : std::optional(static_cast<size_t>(selected));
}

// Any failed query falls back to top 0 or height 0. MapWindowPoints reads the RECT as two POINTs
// to take the client rect to screen coordinates.
ListView list_view_of(HWND list) {
    ListView view;
    view.selected = list_selection(list);
    view.focused = GetFocus() == list;
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    view.top = top == LB_ERR ? 0 : static_cast<size_t>(top);
    const LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    view.entry_height = height == LB_ERR ? 0 : static_cast<LONG>(height);
    GetClientRect(list, &view.client);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&view.client), 2);  // NOLINT
    return view;
}

size_t list_entry_count(const Control& list) {
    return list.entries.size();
}

AccessibleChild list_entry_child(const Control& list, const ListView& view, size_t index) {
    AccessibleChild child;
    child.id = ControlId::列表框_记录;
    child.name = to_wide(list.entries.at(index).first);
    child.role = ROLE_SYSTEM_LISTITEM;
    child.state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    if (view.selected == index) {
        child.state |= STATE_SYSTEM_SELECTED | (view.focused ? STATE_SYSTEM_FOCUSED : 0);
    }
    // Entries all have the list box's one height: the place follows from the first one shown.
    const LONG row = static_cast<LONG>(index) - static_cast<LONG>(view.top);
    const LONG top = view.client.top + row * view.entry_height;
    child.screen = RECT{view.client.left, top, view.client.right, top + view.entry_height};
    if (top < view.client.top || top + view.entry_height > view.client.bottom) {
        child.state |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    }
    return child;
}

Annotations::Annotations() {
    // The window thread's apartment; when COM was set up differently before, it is used as is.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    com_ = SUCCEEDED(hr);
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&service_)))) {
        service_ = nullptr;
    }
}

Annotations::~Annotations() {
    if (service_ != nullptr) {
        service_->Release();
    }
    if (com_) {
        CoUninitialize();
    }
}

bool Annotations::set_name(HWND hwnd, const std::string& name) {
    if (service_ == nullptr || hwnd == nullptr) {
        return false;
    }
    // Both the window's object (which the main window's client hands out as its child) and its
    // client area (which reports focus) carry the name.
    const std::wstring text = to_wide(name);
    bool named = true;
    for (const LONG object : {OBJID_WINDOW, OBJID_CLIENT}) {
        // The call comes before `&& named`, so the second object is still named after the first
        // fails. The result is true only if both succeed.
        named = SUCCEEDED(service_->SetHwndPropStr(hwnd, static_cast<DWORD>(object), CHILDID_SELF,
                                                   PROPID_ACC_NAME, text.c_str())) &&
                named;
    }
    return named;
}

}  // namespace velunor::win32

namespace velunor {

// ---- what Win32Toolkit tells a screen reader ----

void Win32Toolkit::Impl::name_controls(WindowId id) {
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) == id && !form.accessible_name.empty()) {
            annotations.set_name(control(form.id).hwnd, std::string(form.accessible_name));
        }
    }
}

IAccessible* Win32Toolkit::Impl::window_accessible(WindowId id) {
    // The object is made once per window and cached until forget_window_accessible. Its count and
    // child callbacks rebuild the children on every call, so places follow window moves and shown
    // controls.
    win32::ClientAccessible*& object = window_accessibles[index(id)];
    if (object == nullptr) {
        // Named by the window's title, its caption.
        win32::AccessibleSource source;
        source.role = win32::client_role(form::window(id).role);
        const auto children = [this, id] {
            POINT origin{0, 0};
            ClientToScreen(window(id), &origin);
            std::vector<win32::AccessibleChild> shown =
                win32::window_children(controls, id, scale_of(id), origin);
            // The focus on the panel itself is on the tab strip: the shown page's tab has it.
            for (win32::AccessibleChild& child : shown) {
                // Only the selected tab becomes focusable, and it is focused only while the window
                // itself holds the keyboard focus.
                if (child.role == ROLE_SYSTEM_PAGETAB &&
                    (child.state & STATE_SYSTEM_SELECTED) != 0) {
                    child.state |= STATE_SYSTEM_FOCUSABLE |
                                   (GetFocus() == window(id) ? STATE_SYSTEM_FOCUSED : 0);
                }
            }
            return shown;
        };
        source.count = [children] { return children().size(); };
        source.child = [children](size_t index) { return children().at(index); };
        object = win32::make_client_accessible(window(id), std::move(source));
    }
    return win32::as_accessible(object);
}

void Win32Toolkit::Impl::forget_window_accessible(WindowId id) {
    // A screen reader may hold the object longer: it answers no more.
    win32::ClientAccessible*& object = window_accessibles[index(id)];
    // Clearing the slot makes the next window_accessible build a fresh object for a new window.
    if (object != nullptr) {
        win32::disconnect(object);
        win32::as_accessible(object)->Release();
        object = nullptr;
    }
}

IAccessible* Win32Toolkit::Impl::list_accessible() {
    HWND list = control(ControlId::列表框_记录).hwnd;
    if (list_entries_accessible == nullptr) {
        win32::AccessibleSource source;
        source.role = ROLE_SYSTEM_LIST;
        // The name is read on each call, so a later set_accessible_name shows without rebuilding
        // the object.
        source.name = [this] {
            return win32::to_wide(control(ControlId::列表框_记录).accessible_name);
        };
        source.count = [this] { return win32::list_entry_count(control(ControlId::列表框_记录)); };
        source.child = [this](size_t index) {
            const win32::Control& c = control(ControlId::列表框_记录);
            settle_list_count();
            return win32::list_entry_child(c, win32::list_view_of(c.hwnd), index);
        };
        // LB_SETCURSEL gives LB_ERR for an index the list lacks, which answers false. Otherwise
        // events follow only when the selection differs from the one before.
        source.select = [this](size_t index) {
            HWND hwnd = control(ControlId::列表框_记录).hwnd;
            settle_list_count();
            const std::optional<size_t> before = win32::list_selection(hwnd);
            SetFocus(hwnd);
            if (SendMessageW(hwnd, LB_SETCURSEL, index, 0) == LB_ERR) {
                return false;
            }
            announce_list_selection(before);
            return true;
        };
        list_entries_accessible = win32::make_client_accessible(list, std::move(source));
    }
    return win32::as_accessible(list_entries_accessible);
}

void Win32Toolkit::Impl::announce_tab_focus() {
    HWND main = window(WindowId::main);
    const std::optional<ControlId> tab = selected_tab();
    // Nothing is announced unless the main window exists, holds the keyboard focus and has a
    // selected tab.
    if (main == nullptr || GetFocus() != main || !tab) {
        return;
    }
    if (const std::optional<LONG> child = win32::child_number(controls, *tab)) {
        NotifyWinEvent(EVENT_OBJECT_FOCUS, main, OBJID_CLIENT, *child);
    }
}

void Win32Toolkit::Impl::announce_list_selection(std::optional<size_t> before) {
    HWND list = control(ControlId::列表框_记录).hwnd;
    if (list == nullptr) {
        return;
    }
    const std::optional<size_t> now = win32::list_selection(list);
    if (!now || now == before) {
        return;
    }
    // Entry n of the list is child n+1 of its client object. A focus event follows only when the
    // list box holds the focus.
    const auto child = static_cast<LONG>(*now) + 1;
    NotifyWinEvent(EVENT_OBJECT_SELECTION, list, OBJID_CLIENT, child);
    if (GetFocus() == list) {
        NotifyWinEvent(EVENT_OBJECT_FOCUS, list, OBJID_CLIENT, child);
    }
}

// A top-level window is known to a screen reader by its title, which the borderless windows
// do not show.
void Win32Toolkit::set_accessible_name(WindowId window, const std::string& name) {
    set_caption(window, name);
}

void Win32Toolkit::set_accessible_name(ControlId control, const std::string& name) {
    win32::Control& c = impl_->control(control);
    c.accessible_name = name;
    // The list box's client area is our object, which tells the name itself.
    const bool ours = control == ControlId::列表框_记录 && c.hwnd != nullptr;
    if (impl_->annotations.set_name(c.hwnd, name) || ours) {
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, c.hwnd, OBJID_CLIENT, CHILDID_SELF);
    }
}

void Win32Toolkit::set_selected(ControlId tab, bool selected) {
    win32::Control& c = impl_->control(tab);
    // Returning on an unchanged state keeps repeated calls from raising duplicate events.
    if (!c.exists() || c.selected == selected) {
        return;
    }
    c.selected = selected;
    // The tab is a child of the main window's client area (accessibility.h).
    HWND main = impl_->window(WindowId::main);
    if (const std::optional<LONG> child = win32::child_number(impl_->controls, tab);
        main && child) {
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, main, OBJID_CLIENT, *child);
        // Every change raises a state change event. Selection and focus are announced only when
        // the tab becomes selected.
        if (selected) {
            NotifyWinEvent(EVENT_OBJECT_SELECTION, main, OBJID_CLIENT, *child);
            impl_->announce_tab_focus();
        }
    }
}

}  // namespace velunor
