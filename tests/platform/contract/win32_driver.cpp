// The contract's driver for the Win32 toolkit, run under Wine without a display: the row runs
// on a thread of its own and hands its work to the window thread; the user acts with the
// messages input would bring (posted keys and characters, button and list clicks), the answers
// come from the system's own message box and menu windows, and the screen reader's view is the
// system's accessibility objects.
#include <windows.h>

#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "contract_fixture.h"
#include "platform/forms.h"
#include "platform/win32/controls.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_toolkit.h"

namespace velunor::testing {
namespace {

// One toolkit for the test program, made on the window thread at first use.
Win32Toolkit& the_toolkit() {
    // A function-local static, so it is built on the first call and the language makes that
    // one-time construction safe across threads.
    static Win32Toolkit toolkit;
    return toolkit;
}

std::string class_of(HWND hwnd) {
    // Class names longer than the buffer are cut short; the names compared in this file fit.
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
    return win32::to_utf8(name);
}

std::string text_of(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    // One extra unit for the terminator; the string is then cut to the count actually copied, so
    // "OK" (length 2) takes a 3-unit buffer and comes back as 2 units with no trailing NUL.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return win32::to_utf8(text);
}

// The thread's shown top-level windows of a class.
std::vector<HWND> thread_windows(DWORD thread, const std::string& window_class) {
    // The callback is a captureless lambda, usable as a plain function pointer, so the class and
    // the results travel through the LPARAM; only visible windows are kept, in enumeration order.
    struct Search {
        std::string window_class;
        std::vector<HWND> found;
    } search{window_class, {}};
    EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);  // NOLINT(performance-no-int-to-ptr)
            if (class_of(hwnd) == s->window_class && IsWindowVisible(hwnd) != FALSE) {
                s->found.push_back(hwnd);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));  // NOLINT
    return search.found;
}

// The child window of the top-level window with the identifier, at any depth.
HWND child_with_id(HWND top, int identifier) {
    // Returning FALSE stops the walk at the first match among the descendants EnumChildWindows
    // visits at every depth; nullptr means no child has the identifier.
    struct Search {
        int identifier;
        HWND found;
    } search{identifier, nullptr};
    EnumChildWindows(
        top,
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);  // NOLINT(performance-no-int-to-ptr)
            if (GetDlgCtrlID(hwnd) == s->identifier) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));  // NOLINT
    return search.found;
}

// The drop list, combo box and spin button roles all count as Role::date; any role not listed is
// Role::other.
Role role_of(LONG role) {
    switch (role) {
        case ROLE_SYSTEM_STATICTEXT:
            return Role::static_text;
        case ROLE_SYSTEM_PAGETAB:
            return Role::page_tab;
        case ROLE_SYSTEM_LIST:
            return Role::list;
        case ROLE_SYSTEM_TEXT:
            return Role::editable_text;
        case ROLE_SYSTEM_DROPLIST:
        case ROLE_SYSTEM_COMBOBOX:
        case ROLE_SYSTEM_SPINBUTTON:
            return Role::date;
        case ROLE_SYSTEM_PUSHBUTTON:
            return Role::push_button;
        case ROLE_SYSTEM_GROUPING:
            return Role::grouping;
        case ROLE_SYSTEM_WINDOW:
            return Role::frame;
        case ROLE_SYSTEM_DIALOG:
            return Role::dialog;
        default:
            return Role::other;
    }
}

// A VT_I4 VARIANT naming which child of an accessible object to ask about; CHILDID_SELF asks about
// the object itself.
VARIANT self_child(LONG child) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = child;
    return v;
}

AccessibleInfo info_of(IAccessible& object, LONG child) {
    AccessibleInfo info;
    BSTR name = nullptr;
    // The name counts only on S_OK with a string; it is copied by its exact length, so embedded
    // NULs are kept, and then freed.
    if (object.get_accName(self_child(child), &name) == S_OK && name != nullptr) {
        info.name = win32::to_utf8(std::wstring(name, SysStringLen(name)));
        SysFreeString(name);
    }
    VARIANT role;
    VariantInit(&role);
    // A role may come back as something other than a number; only a VT_I4 role is mapped,
    // otherwise the info keeps its default role.
    if (object.get_accRole(self_child(child), &role) == S_OK && role.vt == VT_I4) {
        info.role = role_of(role.lVal);
    }
    return info;
}

// Holds the toolkit and the window thread's id; window lookups enumerate that thread's windows, so
// every HWND found here belongs to it.
class Win32Driver final : public LoopDriver {
  public:
    Win32Driver() : LoopDriver(the_toolkit()) {}

    std::string backend() const override { return "win32"; }

    // pixels and screen_change are skipped because the methods below return nothing real for them;
    // tray_host is skipped because the area is always there.
    std::optional<std::string> lacks(Lack what) const override {
        switch (what) {
            case Lack::pixels:
                return "the driver reads no pixels from Wine's display yet, and Xvfb has no "
                       "compositor to blend them";
            case Lack::screen_change:
                return "the driver does not change Wine's screen yet (Wine follows xrandr "
                       "only through its desktop process)";
            case Lack::tray_host:
                return "Wine's desktop always offers a notification area";
            case Lack::keyboard:
            case Lack::input_rules:
            case Lack::alpha:
            case Lack::accessibility:
                return std::nullopt;
        }
        return std::nullopt;
    }

    BoxSeen answer_box(BoxAction action, const std::function<void()>& opens) override {
        BoxSeen box;
        answer("#32770", opens, [&](HWND shown) {
            box.shown = true;
            // Carriage returns are dropped from the box text so line breaks compare as \n.
            std::string text = text_of(GetDlgItem(shown, 0xFFFF));
            std::erase(text, '\r');
            box.text = text;
            box.caption = text_of(shown);
            std::vector<HWND> buttons;
            // Only the OK and Cancel buttons that are visible are listed, ordered by their left
            // edge on screen.
            for (const int id : {IDOK, IDCANCEL}) {
                if (HWND b = GetDlgItem(shown, id); b != nullptr && IsWindowVisible(b) != FALSE) {
                    buttons.push_back(b);
                }
            }
            std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) {
                RECT ra{};
                RECT rb{};
                GetWindowRect(a, &ra);
                GetWindowRect(b, &rb);
                return ra.left < rb.left;
            });
            for (HWND b : buttons) {
                box.buttons.push_back(text_of(b));
            }
            box.owned = GetWindow(shown, GW_OWNER) != nullptr;
            // The main window being disabled is how the box shows that it blocks it.
            box.blocks_main = IsWindowEnabled(window(WindowId::main)) == FALSE;
            // Keys go to the control of the window thread that has the focus, or to the box when
            // none does.
            HWND focus = focus_of_window_thread() != nullptr ? focus_of_window_thread() : shown;
            switch (action) {
                case BoxAction::ok_button:
                    // BM_CLICK is sent, so this thread waits until the box's thread has handled
                    // the click.
                    SendMessageW(GetDlgItem(shown, IDOK), BM_CLICK, 0, 0);
                    break;
                case BoxAction::cancel_button:
                    SendMessageW(GetDlgItem(shown, IDCANCEL), BM_CLICK, 0, 0);
                    break;
                case BoxAction::enter:
                    post_key(focus, VK_RETURN);
                    break;
                case BoxAction::escape:
                    post_key(focus, VK_ESCAPE);
                    break;
                case BoxAction::close:
                    // Posted as the title bar's close would send it, so the box handles it like a
                    // user's close.
                    PostMessageW(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
            }
        });
        return box;
    }

    MenuSeen answer_menu(std::optional<MenuEntryId> entry,
                         const std::function<void()>& opens) override {
        MenuSeen menu;
        answer("#32768", opens, [&](HWND shown) {
            auto* popup = reinterpret_cast<HMENU>(  // NOLINT(performance-no-int-to-ptr)
                SendMessageW(shown, MN_GETHMENU, 0, 0));
            if (popup == nullptr) {
                return;
            }
            menu.shown = true;
            RECT r{};
            GetWindowRect(shown, &r);
            menu.at = {r.left, r.top};
            // The keys queued before the menu's loop began have been taken once it has answered
            // twice more.
            for (int round = 0; round < 3; ++round) {
                SendMessageW(shown, WM_NULL, 0, 0);
            }
            std::optional<int> active;
            std::optional<int> chosen;
            // Items are read by position, separators included; the last highlighted item is the
            // active one, and the last item whose text equals the form text for `entry` is the one
            // to choose. Texts longer than the buffer are cut.
            for (int i = 0; i < GetMenuItemCount(popup); ++i) {
                if ((GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) != 0) {
                    active = i;
                }
                wchar_t text[64] = {};
                GetMenuStringW(popup, static_cast<UINT>(i), text, static_cast<int>(std::size(text)),
                               MF_BYPOSITION);
                menu.rows.push_back(win32::to_utf8(text));
                for (const MenuEntryForm& row : form::kMenuEntries) {
                    if (entry == row.entry && menu.rows.back() == row.text) {
                        chosen = i;
                    }
                }
            }
            if (active) {
                menu.active = menu.rows[static_cast<size_t>(*active)];
            }
            // Down to the row (from the active one, if any), then Enter; Esc dismisses.
            if (chosen) {
                // Down presses start from the active row, or from -1 when none is lit: with no
                // active row and row 2 chosen, i runs -1, 0, 1 and three downs are posted before
                // Enter.
                for (int i = active.value_or(-1); i < *chosen; ++i) {
                    post_key(shown, VK_DOWN);
                }
                post_key(shown, VK_RETURN);
            } else {
                post_key(shown, VK_ESCAPE);
            }
        });
        return menu;
    }

    // Runs on the window thread, since SetFocus acts only on windows of the calling thread's
    // queue.
    void focus(ControlId control) override {
        ui([&] {
            HWND top = window(window_of(control));
            SetForegroundWindow(top);
            // The tab strip has no window of its own: the panel takes the focus for it.
            HWND own = hwnd_of(control);
            SetFocus(own != nullptr ? own : top);
        });
    }

    std::optional<ControlId> focused() override {
        std::optional<ControlId> id;
        ui([&] {
            HWND focus = GetFocus();
            // When the main window itself has the focus, the focused tab is asked of its
            // accessible client; otherwise the focus and its parents are tried until an identifier
            // maps to a control, giving nullopt with no focus.
            if (focus != nullptr && focus == window(WindowId::main)) {
                id = focused_tab(focus);
                return;
            }
            for (HWND w = focus; w != nullptr && !id; w = GetParent(w)) {
                id = win32::control_of_identifier(GetDlgCtrlID(w));
            }
        });
        return id;
    }

    void type(const std::string& text) override {
        ui([&] {
            HWND target = GetFocus();
            for (const wchar_t unit : win32::to_wide(text)) {
                // One WM_CHAR per UTF-16 unit with a repeat count of 1, so a character beyond the
                // basic plane arrives as two surrogate units; being posted, they are handled when
                // the window thread next reads its queue.
                PostMessageW(target, WM_CHAR, unit, 1);
            }
        });
    }

    void press(Key key) override {
        // Posted key messages carry no modifier state, so Shift and Ctrl are put into the window
        // thread's keyboard state, where code handling the keys reads them.
        const bool shift =
            key == Key::shift_tab || key == Key::shift_f10 || key == Key::ctrl_shift_tab;
        const bool ctrl = key == Key::ctrl_tab || key == Key::ctrl_shift_tab ||
                          key == Key::ctrl_page_down || key == Key::ctrl_page_up;
        ui([&] {
            set_modifiers(shift, ctrl);
            HWND target = GetFocus() != nullptr ? GetFocus() : GetActiveWindow();
            switch (key) {
                case Key::tab:
                case Key::shift_tab:
                case Key::ctrl_tab:
                case Key::ctrl_shift_tab:
                    post_key(target, VK_TAB);
                    break;
                case Key::ctrl_page_down:
                    post_key(target, VK_NEXT);
                    break;
                case Key::ctrl_page_up:
                    post_key(target, VK_PRIOR);
                    break;
                case Key::left:
                    post_key(target, VK_LEFT);
                    break;
                case Key::right:
                    post_key(target, VK_RIGHT);
                    break;
                case Key::enter:
                    post_key(target, VK_RETURN);
                    break;
                case Key::escape:
                    post_key(target, VK_ESCAPE);
                    break;
                case Key::down:
                    post_key(target, VK_DOWN);
                    break;
                case Key::up:
                    post_key(target, VK_UP);
                    break;
                case Key::menu:
                    post_key(target, VK_APPS);
                    break;
                case Key::shift_f10:
                    // F10 is a system key, so Shift+F10 goes as WM_SYSKEYDOWN and WM_SYSKEYUP.
                    PostMessageW(target, WM_SYSKEYDOWN, VK_F10, 1);
                    PostMessageW(target, WM_SYSKEYUP, VK_F10, 0xC0000001);
                    break;
            }
        });
        // A later window-thread task clears both modifiers so no key afterwards is seen with Shift
        // or Ctrl.
        ui([] { set_modifiers(false, false); });
    }

    void click(ControlId button) override {
        // BM_CLICK is sent, so the button has handled the click before ui returns; a control with
        // no window gives a null handle and nothing is clicked.
        ui([&] { SendMessageW(hwnd_of(button), BM_CLICK, 0, 0); });
    }

    void click_entry(int32_t index) override {
        ui([&] {
            HWND list = hwnd_of(ControlId::列表框_记录);
            RECT r{};
            // LB_GETITEMRECT fills the entry's rectangle in the list's client coordinates; press
            // and release are posted at its centre, so a rect from 0,32 to 200,48 is clicked at
            // (100, 40).
            SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&r));  // NOLINT
            const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW(list, WM_LBUTTONUP, 0, at);
        });
    }

    AccessibleInfo accessible(ControlId control) override {
        AccessibleInfo info;
        ui([&] {
            // A control with a window of its own answers through that window's client object.
            if (HWND own = hwnd_of(control)) {
                IAccessible* object = nullptr;
                if (AccessibleObjectFromWindow(own, static_cast<DWORD>(OBJID_CLIENT),
                                               IID_IAccessible,
                                               reinterpret_cast<void**>(&object)) == S_OK) {
                    info = info_of(*object, CHILDID_SELF);
                    object->Release();
                }
                return;
            }
            // A control the main window draws: a child of its client area, found by place.
            HWND top = window(window_of(control));
            IAccessible* client = nullptr;
            if (AccessibleObjectFromWindow(top, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                           reinterpret_cast<void**>(&client)) != S_OK) {
                return;
            }
            // The control's geometry, in client coordinates of its window, gives the centre to
            // hit-test: left 10, top 20, width 80, height 24 gives (50, 32) before it is made a
            // screen point.
            const Rect r = tk_.geometry(control);
            POINT centre{r.left + (r.width / 2), r.top + (r.height / 2)};
            ClientToScreen(top, &centre);
            VARIANT hit;
            VariantInit(&hit);
            // Only a hit that comes back as a child number is read; any other answer leaves the
            // info empty.
            if (client->accHitTest(centre.x, centre.y, &hit) == S_OK && hit.vt == VT_I4) {
                info = info_of(*client, hit.lVal);
            }
            VariantClear(&hit);
            client->Release();
        });
        return info;
    }

    // A window's client area tells a screen reader its kind and name.
    AccessibleInfo accessible(WindowId id) override {
        AccessibleInfo info;
        ui([&] {
            IAccessible* client = nullptr;
            if (HWND top = window(id);
                top != nullptr &&
                AccessibleObjectFromWindow(top, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                           reinterpret_cast<void**>(&client)) == S_OK) {
                info = info_of(*client, CHILDID_SELF);
                client->Release();
            }
        });
        return info;
    }

    // SPI_GETWORKAREA is the primary screen's area not covered by the taskbar; it is read here on
    // the row's thread.
    Rect work_area() override {
        RECT r{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }

    // Does nothing; the rows that change the screen are skipped through lacks.
    void change_screen(int /*width*/, int /*height*/) override {}

    Rect placed(WindowId id) override {
        RECT r{};
        ui([&] { GetWindowRect(window(id), &r); });
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }

    bool pixel_shown(WindowId /*window*/, Point /*at*/) override { return false; }

    int alpha(WindowId id) override {
        BYTE alpha = 255;
        ui([&] {
            COLORREF key = 0;
            DWORD flags = 0;
            // 255 unless layered attributes exist and LWA_ALPHA is set: a window with only a
            // colour key reports 255.
            if (GetLayeredWindowAttributes(window(id), &key, &alpha, &flags) == FALSE ||
                (flags & LWA_ALPHA) == 0) {
                alpha = 255;
            }
        });
        return alpha;
    }

  private:
    void run_main_window() override { tk_.run_main_window(); }
    // True as soon as a visible owned VelunorWindow exists; there is no wait.
    bool edit_window_shown() override { return window(WindowId::edit) != nullptr; }

    static void post_key(HWND target, WPARAM key) {
        // lParam 1 is a repeat count of one; the key-up value also sets the previous-state and
        // transition bits a real release carries.
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }

    // Shift and Ctrl held down, or not, as the thread's keyboard state tells the keys that
    // follow.
    static void set_modifiers(bool shift, bool ctrl) {
        BYTE keys[256] = {};
        // The current state is read first so every other key keeps its state; 0x80 is the down
        // bit, and the left-hand keys mirror the generic ones so either kind of query agrees.
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_LSHIFT] = keys[VK_SHIFT];
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_LCONTROL] = keys[VK_CONTROL];
        SetKeyboardState(keys);
    }

    // The tab that has the focus when the panel itself has it, as a screen reader learns it:
    // the client area's focused child, a page tab named as one of the tabs.
    std::optional<ControlId> focused_tab(HWND main) {
        IAccessible* client = nullptr;
        // The focused child is taken as a tab only if it is a page tab whose name equals a tab's
        // text; a focus given as an object rather than a child number gives nullopt.
        if (AccessibleObjectFromWindow(main, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                       reinterpret_cast<void**>(&client)) != S_OK) {
            return std::nullopt;
        }
        std::optional<ControlId> tab;
        VARIANT focus;
        VariantInit(&focus);
        if (client->get_accFocus(&focus) == S_OK && focus.vt == VT_I4) {
            const AccessibleInfo info = info_of(*client, focus.lVal);
            for (const ControlId candidate : form::kPageTabs) {
                if (info.role == Role::page_tab && info.name == tk_.text(candidate)) {
                    tab = candidate;
                }
            }
        }
        VariantClear(&focus);
        client->Release();
        return tab;
    }

    // The window's handle: the main window has no owner, the edit window is owned by it.
    HWND window(WindowId id) const {
        // The first visible VelunorWindow of the window thread with no owner is the main window,
        // and any owned one is taken as the edit window; nullptr when none is shown.
        for (HWND w : thread_windows(window_thread_, "VelunorWindow")) {
            if ((GetWindow(w, GW_OWNER) == nullptr) == (id == WindowId::main)) {
                return w;
            }
        }
        return nullptr;
    }

    HWND hwnd_of(ControlId control) const {
        HWND top = window(window_of(control));
        // Identifiers are searched only under the control's own top-level window, so the same
        // identifier in the other window is not found.
        return top == nullptr ? nullptr : child_with_id(top, win32::identifier_of(control));
    }

    // Runs `opens` on the window thread and, once a window of the class is shown (a message box,
    // a popup menu), acts on it from the row's thread, as another program's input would: a
    // menu's loop runs no posted tasks. Returns when `opens` has returned.
    void answer(const std::string& window_class, const std::function<void()>& opens,
                const std::function<void(HWND)>& act) {
        auto returned = rows().start(opens);
        HWND shown = nullptr;
        // Takes the first shown window of the class each round; if `opens` returns before one
        // appears, `act` is skipped and the caller's result stays as not shown.
        rows().poll([&] {
            const std::vector<HWND> windows = thread_windows(window_thread_, window_class);
            shown = windows.empty() ? nullptr : windows.front();
            return shown != nullptr || *returned;
        });
        if (shown != nullptr) {
            act(shown);
        }
        // The answer closes the window, which lets `opens` return; if it never does the
        // expectation fails.
        EXPECT_TRUE(rows().poll([&] { return returned->load(); })) << "the call did not return";
        ui([] {});
    }

    // The window of the window thread that has the keyboard focus.
    HWND focus_of_window_thread() const {
        GUITHREADINFO info{};
        // cbSize must be set before GetGUIThreadInfo, or the call fails and nullptr is returned.
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(window_thread_, &info) != FALSE ? info.hwndFocus : nullptr;
    }

    Win32Toolkit& tk_ = the_toolkit();
    // The thread that builds the driver is taken as the window thread, so make_driver has to run
    // on it for window lookups and focus queries to search the right thread.
    DWORD window_thread_ = GetCurrentThreadId();
};

}  // namespace

std::unique_ptr<ContractDriver> make_driver() {
    return std::make_unique<Win32Driver>();
}

VELUNOR_CONTRACT_BACKEND("win32");

}  // namespace velunor::testing
