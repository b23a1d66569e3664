// What a screen reader meets in the program's windows (Microsoft Active Accessibility).
//
// The child windows (the edit window's boxes, the list box) get their names as annotations on
// the system's own accessible objects. The labels and tabs that the main window draws itself
// have no window of their own: the main window's client area answers for them with an object of
// ours, whose children are those controls (the tabs as page tabs, the shown one selected) and
// the child windows. The list box holds no texts of its own (it draws the backend's entries), so
// its client area answers with an object of ours too, whose children are the entries.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/controls.h"

namespace velunor::win32 {

// One child of a window's client area as a screen reader meets it.
struct AccessibleChild {
    ControlId id{};
    std::wstring name;
    LONG role = ROLE_SYSTEM_STATICTEXT;
    LONG state = 0;
    RECT screen{};        // where it stands, in screen pixels
    HWND hwnd = nullptr;  // a child window answers for itself
};

// The shown children of the window, in the forms' order: the drawn labels and tabs, and the
// child windows. `origin` is the client area's top-left corner on the screen.
std::vector<AccessibleChild> window_children(const Controls& controls, WindowId window,
                                             const Scale& scale, POINT origin);
std::vector<AccessibleChild> main_window_children(const Controls& controls, const Scale& scale,
                                                  POINT origin);
// The role of a window's client area, which a screen reader announces the window by when it
// opens: a window for the panel, a dialog for the edit window.
LONG client_role(WindowRole role);
// The control's child number among them (1 for the first), for the events that tell a screen
// reader of a change; none when it is not shown.
std::optional<LONG> child_number(const Controls& controls, ControlId id);

// Where the list box stands: what it shows of its entries and where, asked of it at each query.
struct ListView {
    std::optional<size_t> selected;  // the selected entry
    bool focused = false;            // the list box has the keyboard focus
    size_t top = 0;                  // the first entry shown
    LONG entry_height = 0;           // in screen pixels
    RECT client{};                   // the list box's client area on the screen
};
ListView list_view_of(HWND list);
std::optional<size_t> list_selection(HWND list);
// The list box's entries as list items: their texts as drawn, the selected one selected (and
// focused with the list box), each at its place in the list box, the scrolled-out ones
// off-screen. `index` counts from 0.
size_t list_entry_count(const Control& list);
AccessibleChild list_entry_child(const Control& list, const ListView& view, size_t index);

// What an object of ours tells of its window's client area and of its children. The children
// are asked for each time the object is queried, so it never shows a stale state.
struct AccessibleSource {
    LONG role = ROLE_SYSTEM_CLIENT;
    std::function<std::wstring()> name;  // none: the window's title
    std::function<size_t()> count;
    std::function<AccessibleChild(size_t index)> child;  // index counts from 0
    // Selects and focuses the child; none: the children cannot be chosen through the object.
    std::function<bool(size_t index)> select;
};

// The object that answers for a window's client area. Once disconnected (the window has gone)
// every query fails, as a screen reader still holding it expects.
class ClientAccessible;
using ChildrenSource = std::function<std::vector<AccessibleChild>()>;
// The new object with one reference, which the caller owns.
ClientAccessible* make_client_accessible(HWND window, AccessibleSource source);
ClientAccessible* make_client_accessible(HWND window, ChildrenSource children);
IAccessible* as_accessible(ClientAccessible* object);
void disconnect(ClientAccessible* object);
// The answer to WM_GETOBJECT that hands `object` to the asking screen reader.
LRESULT answer_object_query(WPARAM wparam, IAccessible* object);

// The annotations on the system's accessible objects of child windows (Dynamic Annotation).
// Without COM or the service (Wine answers E_NOTIMPL) the calls do nothing.
class Annotations {
  public:
    Annotations();
    ~Annotations();
    Annotations(const Annotations&) = delete;
    Annotations& operator=(const Annotations&) = delete;

    // Names the window's object and its client area's; true when the service took the name.
    bool set_name(HWND hwnd, const std::string& name);

  private:
    bool com_ = false;
    IAccPropServices* service_ = nullptr;
};

}  // namespace velunor::win32
