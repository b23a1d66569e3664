// What a screen reader meets in the main window: the drawn labels and tabs as children of its
// client area, read back through the system's accessibility calls.
#include "platform/win32/accessibility.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velunor::win32 {
namespace {

// The main window's controls as the backend keeps them after building, without windows: the
// list box gets a stand-in handle.
Controls main_controls(HWND list) {
    // Value-initialised, so every control outside the main window keeps its default state and the
    // loop below fills in only the main window's controls.
    Controls controls{};
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) == WindowId::main) {
            // Each main-window control takes its form's rectangle and text, so a label given no
            // text later still carries its form text as its name.
            Control& c = at(controls, form.id);
            c.form = &form;
            c.rect = form.rect;
            c.text = std::string(form.text);
        }
    }
    // The list box row must report back exactly this handle.
    at(controls, ControlId::列表框_记录).hwnd = list;
    return controls;
}

TEST(Accessibility, TheMainWindowShowsItsLabelsTabsAndListInFormOrder) {
    HWND list = reinterpret_cast<HWND>(0x1234);  // NOLINT(performance-no-int-to-ptr)
    Controls controls = main_controls(list);
    at(controls, ControlId::透明标签_time).text = "12:34:56";
    at(controls, ControlId::透明标签_差大值).text = "";      // says nothing: left out
    at(controls, ControlId::透明标签_停止).visible = false;  // hidden: left out
    // Marks this tab as chosen, so its expected state gains STATE_SYSTEM_SELECTED while the other
    // tab stays merely selectable.
    at(controls, ControlId::标签_完成记录).selected = true;

    struct Row {
        ControlId id;
        std::wstring name;
        LONG role;
        LONG state;
        HWND hwnd;
    };
    // Order follows form order, minus the two labels left out above; the date label was never
    // given a text, so its name is the form's own text copied by main_controls.
    const std::vector<Row> expected = {
        {ControlId::透明标签_time, L"12:34:56", ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY,
         nullptr},
        {ControlId::透明标签_日期, L"透明标签", ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY,
         nullptr},
        {ControlId::标签_当前目标, L"当前目标", ROLE_SYSTEM_PAGETAB, STATE_SYSTEM_SELECTABLE,
         nullptr},
        {ControlId::标签_完成记录, L"已完成记录", ROLE_SYSTEM_PAGETAB,
         STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED, nullptr},
        {ControlId::列表框_记录, L"", ROLE_SYSTEM_STATICTEXT, 0, list},
    };
    // At 144 DPI logical pixels scale by 1.5, and POINT{1000, 20} is where the client area's
    // corner sits on the screen.
    const std::vector<AccessibleChild> children =
        main_window_children(controls, Scale(144), POINT{1000, 20});
    ASSERT_EQ(children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(children[i].id, expected[i].id);
        EXPECT_EQ(children[i].name, expected[i].name);
        EXPECT_EQ(children[i].hwnd, expected[i].hwnd);
        // For a child with its own window only the handle is compared; role and state are checked
        // for drawn children alone.
        if (expected[i].hwnd == nullptr) {
            EXPECT_EQ(children[i].role, expected[i].role);
            EXPECT_EQ(children[i].state, expected[i].state);
        }
        // Child numbers start at 1, because 0 is CHILDID_SELF, the client object itself.
        EXPECT_EQ(child_number(controls, expected[i].id), static_cast<LONG>(i) + 1);
    }
    // A hidden control has no child number at all.
    EXPECT_EQ(child_number(controls, ControlId::透明标签_停止), std::nullopt);
    // A tab at (64, 88) 65 × 16 at 144 DPI, from the client area's corner on the screen.
    const RECT tab = children[3].screen;
    EXPECT_EQ(tab.left, 1000 + 96);
    EXPECT_EQ(tab.top, 20 + 132);
    EXPECT_EQ(tab.right - tab.left, 98);
    EXPECT_EQ(tab.bottom - tab.top, 24);
}

// A window whose client area answers with the object, as the main window does. Message-only:
// the tests run without a display.
LRESULT CALLBACK answering_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // lparam is cut to LONG before the comparison because OBJID_CLIENT is a negative 32-bit id;
    // any other object request goes to DefWindowProcW.
    if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == OBJID_CLIENT) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        auto* object = reinterpret_cast<ClientAccessible*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // LresultFromObject wraps the interface for the caller that sent WM_GETOBJECT, using the
        // wparam that came with the message.
        return LresultFromObject(IID_IAccessible, wparam, as_accessible(object));
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// An MSAA child id is passed as a VT_I4 VARIANT; number 0 (CHILDID_SELF) means the object itself.
VARIANT child(LONG number) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = number;
    return v;
}

std::wstring name_of(IAccessible& object, LONG number) {
    BSTR name = nullptr;
    // A failed call or a null BSTR gives "(none)" instead of a crash, so a mismatch shows up as a
    // readable assertion failure.
    if (object.get_accName(child(number), &name) != S_OK || name == nullptr) {
        return L"(none)";
    }
    // The length comes from SysStringLen, not from a terminator. The caller owns the returned BSTR
    // and must free it.
    std::wstring text(name, SysStringLen(name));
    SysFreeString(name);
    return text;
}

// Takes a member pointer so one helper serves both get_accRole and get_accState. It returns -1
// when the call fails or the answer is not VT_I4.
LONG long_of(HRESULT (IAccessible::*get)(VARIANT, VARIANT*), IAccessible& object, LONG number) {
    VARIANT v;
    VariantInit(&v);
    if ((object.*get)(child(number), &v) != S_OK || v.vt != VT_I4) {
        return -1;
    }
    return v.lVal;
}

// A message-only window answering with an object of ours, and COM set up for the test.
class AnsweringWindow : public testing::Test {
  protected:
    void SetUp() override {
        // AccessibleObjectFromWindow and the marshalling in LresultFromObject need COM on this
        // thread.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        window_class_.lpfnWndProc = &answering_procedure;
        window_class_.hInstance = GetModuleHandleW(nullptr);
        window_class_.lpszClassName = L"VelunorAccessibilityTest";
        ASSERT_NE(RegisterClassW(&window_class_), 0);
        // The title is what the client object reports as its own name, and HWND_MESSAGE makes the
        // window message-only.
        window = CreateWindowExW(0, window_class_.lpszClassName, L"Velunorv0.7", 0, 100, 50, 300,
                                 112, HWND_MESSAGE, nullptr, window_class_.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
    }
    // The reader's reference goes first. The window is destroyed before the object is released, so
    // no WM_GETOBJECT can hand out a freed pointer. COM is shut down only after every interface is
    // gone.
    void TearDown() override {
        if (read != nullptr) {
            read->Release();
        }
        DestroyWindow(window);
        if (object != nullptr) {
            as_accessible(object)->Release();
        }
        UnregisterClassW(window_class_.lpszClassName, window_class_.hInstance);
        CoUninitialize();
    }
    // The window answers with the object; `read` is what a screen reader gets for it.
    void answer_with(ClientAccessible* made) {
        // The fixture takes ownership of the object and releases it in TearDown.
        // AccessibleObjectFromWindow then sends WM_GETOBJECT, which answering_procedure serves.
        object = made;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));  // NOLINT
        ASSERT_EQ(
            AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                       reinterpret_cast<void**>(&read)),  // NOLINT
            S_OK);
        ASSERT_NE(read, nullptr);
    }

    HWND window = nullptr;
    ClientAccessible* object = nullptr;
    IAccessible* read = nullptr;

  private:
    WNDCLASSW window_class_{};
};

TEST_F(AnsweringWindow, AScreenReaderReadsTheTabsThroughTheWindow) {
    std::vector<AccessibleChild> children(2);
    children[0].name = L"当前目标";
    children[0].role = ROLE_SYSTEM_PAGETAB;
    children[0].state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED;
    children[0].screen = RECT{108, 138, 158, 154};
    children[1].name = L"已完成记录";
    children[1].role = ROLE_SYSTEM_PAGETAB;
    children[1].state = STATE_SYSTEM_SELECTABLE;
    children[1].screen = RECT{164, 138, 229, 154};
    // The lambda captures `children` by reference, so edits later in the test show up in later
    // queries without building a new object.
    answer_with(make_client_accessible(window, [&children] { return children; }));

    LONG count = 0;
    EXPECT_EQ(read->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    // The client object itself is named by the window title.
    EXPECT_EQ(name_of(*read, CHILDID_SELF), L"Velunorv0.7");
    EXPECT_EQ(long_of(&IAccessible::get_accRole, *read, CHILDID_SELF), ROLE_SYSTEM_CLIENT);
    EXPECT_EQ(name_of(*read, 1), L"当前目标");
    EXPECT_EQ(name_of(*read, 2), L"已完成记录");
    EXPECT_EQ(long_of(&IAccessible::get_accRole, *read, 2), ROLE_SYSTEM_PAGETAB);
    EXPECT_EQ(long_of(&IAccessible::get_accState, *read, 1),
              STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED);
    VARIANT selection;
    // The answer is the 1-based child number of the tab that has STATE_SYSTEM_SELECTED.
    EXPECT_EQ(read->get_accSelection(&selection), S_OK);
    EXPECT_EQ(selection.lVal, 1);

    // The objects answer from the state at the time of the query: the other tab is chosen.
    children[0].state = STATE_SYSTEM_SELECTABLE;
    children[1].state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED;
    EXPECT_EQ(long_of(&IAccessible::get_accState, *read, 2),
              STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED);
    VARIANT hit;
    // The point (170, 140) falls inside the second rectangle, 164 to 229 by 138 to 154, and
    // outside the first, 108 to 158.
    EXPECT_EQ(read->accHitTest(170, 140, &hit), S_OK);
    EXPECT_EQ(hit.lVal, 2);
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
    EXPECT_EQ(read->accLocation(&left, &top, &width, &height, child(2)), S_OK);
    // accLocation gives left, top, width and height: 229 − 164 = 65 and 154 − 138 = 16.
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{164, 138, 65, 16}));
    // No third child; after the window has gone every query fails.
    BSTR name = nullptr;
    EXPECT_EQ(read->get_accName(child(3), &name), E_INVALIDARG);
    // After disconnect, the reader's reference stays valid but every call on it returns
    // CO_E_OBJNOTCONNECTED.
    disconnect(object);
    EXPECT_EQ(read->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(read->get_accName(child(1), &name), CO_E_OBJNOTCONNECTED);
}

// The list box with five entries, its client area 200 × 54 at (100, 200) on the screen showing
// three of 18 pixels from the second on, the third selected.
Control list_of_five() {
    Control list;
    for (const char* text : {"一 (已到期)", "二", "三 剩余 3天", "四", "五"}) {
        // Each entry is built from its text and its position in the list, 0 to 4.
        list.entries.emplace_back(text, static_cast<int32_t>(list.entries.size()));
    }
    return list;
}
ListView view_of_three(bool focused) {
    // The selection index is zero-based, so entry 2 is the third entry. A 54-pixel-high client
    // area holds three rows of 18, starting at entry 1.
    return ListView{.selected = 2,
                    .focused = focused,
                    .top = 1,
                    .entry_height = 18,
                    .client = RECT{100, 200, 300, 254}};
}

TEST(Accessibility, ListEntriesAreItemsWithTheirTextStateAndPlace) {
    const Control list = list_of_five();
    constexpr LONG kChoosable = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    constexpr LONG kScrolledOut = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    struct Row {
        size_t index;
        bool focused;  // the list box's
        std::wstring name;
        LONG state;
        LONG top;
    };
    // An entry's top is 200 + (index − 1) × 18. Entry 0 lands at 182, above the client area, and
    // entry 4 at 254, the bottom edge, so both are out of view. Only the selected entry of a
    // focused list is FOCUSED.
    const std::vector<Row> rows = {
        {0, true, L"一 (已到期)", kChoosable | kScrolledOut, 182},
        {1, true, L"二", kChoosable, 200},
        {2, false, L"三 剩余 3天", kChoosable | STATE_SYSTEM_SELECTED, 218},
        {2, true, L"三 剩余 3天", kChoosable | STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED, 218},
        {3, true, L"四", kChoosable, 236},
        {4, true, L"五", kChoosable | kScrolledOut, 254},
    };
    EXPECT_EQ(list_entry_count(list), 5U);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const AccessibleChild c = list_entry_child(list, view_of_three(row.focused), row.index);
        EXPECT_EQ(c.name, row.name);
        EXPECT_EQ(c.role, ROLE_SYSTEM_LISTITEM);
        EXPECT_EQ(c.state, row.state);
        EXPECT_EQ((std::vector<LONG>{c.screen.left, c.screen.top, c.screen.right, c.screen.bottom}),
                  (std::vector<LONG>{100, row.top, 300, row.top + 18}));
        EXPECT_EQ(c.hwnd, nullptr);
    }
}

// The list box as the backend makes it (owner-drawn, no data) tells what it shows.
TEST(Accessibility, TheListBoxTellsItsSelectionAndFirstShownEntry) {
    // LBS_NODATA is allowed only together with LBS_OWNERDRAWFIXED; the box holds a count but no
    // strings.
    HWND list =
        CreateWindowExW(0, L"LISTBOX", L"", LBS_OWNERDRAWFIXED | LBS_NODATA | WS_VSCROLL, 0, 0, 200,
                        100, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    // Before any count is set there is no selection.
    EXPECT_EQ(list_view_of(list).selected, std::nullopt);
    SendMessageW(list, LB_SETCOUNT, 1000, 0);
    SendMessageW(list, LB_SETCURSEL, 500, 0);
    const ListView view = list_view_of(list);
    EXPECT_EQ(view.selected, 500U);
    EXPECT_GT(view.top, 0U);  // scrolled to show the selected entry
    EXPECT_LE(view.top, 500U);
    EXPECT_GT(view.entry_height, 0);
    // The box was never given focus.
    EXPECT_FALSE(view.focused);
    DestroyWindow(list);
}

TEST_F(AnsweringWindow, AScreenReaderReadsAndChoosesListEntries) {
    const Control list = list_of_five();
    ListView view = view_of_three(true);
    std::vector<size_t> chosen;
    AccessibleSource source;
    source.role = ROLE_SYSTEM_LIST;
    source.name = [] { return std::wstring(L"当前目标"); };
    source.count = [&list] { return list_entry_count(list); };
    source.child = [&list, &view](size_t index) { return list_entry_child(list, view, index); };
    // Besides recording the call, this updates the view, so a later state query sees the new
    // selection.
    source.select = [&chosen, &view](size_t index) {
        chosen.push_back(index);
        view.selected = index;
        return true;
    };
    answer_with(make_client_accessible(window, std::move(source)));

    LONG count = 0;
    EXPECT_EQ(read->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(name_of(*read, CHILDID_SELF), L"当前目标");
    EXPECT_EQ(long_of(&IAccessible::get_accRole, *read, CHILDID_SELF), ROLE_SYSTEM_LIST);
    EXPECT_EQ(name_of(*read, 1), L"一 (已到期)");
    EXPECT_EQ(name_of(*read, 5), L"五");
    EXPECT_EQ(long_of(&IAccessible::get_accRole, *read, 3), ROLE_SYSTEM_LISTITEM);
    // Child 3 is index 2, which view_of_three(true) marks as both selected and focused.
    EXPECT_EQ(long_of(&IAccessible::get_accState, *read, 3),
              STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTED |
                  STATE_SYSTEM_FOCUSED);
    VARIANT selection;
    EXPECT_EQ(read->get_accSelection(&selection), S_OK);
    EXPECT_EQ(selection.lVal, 3);
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
    // Child 4 is index 3, whose top is 200 + 2 × 18 = 236.
    EXPECT_EQ(read->accLocation(&left, &top, &width, &height, child(4)), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}),
              (std::vector<LONG>{100, 236, 200, 18}));
    // The pointer over the fourth entry; over the scrolled-out first entry's place, no entry.
    VARIANT hit;
    EXPECT_EQ(read->accHitTest(150, 240, &hit), S_OK);
    EXPECT_EQ(hit.lVal, 4);
    // The point y = 190 lies in the 182 to 200 band of the scrolled-out first entry, above the
    // client area. Answering with nothing or with the list itself are both accepted.
    const HRESULT over_first = read->accHitTest(150, 190, &hit);
    EXPECT_TRUE(over_first == S_FALSE || hit.lVal == CHILDID_SELF) << hit.lVal;

    // Choosing an entry selects it; adding to the selection is not possible in this list.
    EXPECT_EQ(read->accSelect(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION, child(2)), S_OK);
    EXPECT_EQ(read->accSelect(SELFLAG_ADDSELECTION, child(4)), E_INVALIDARG);
    EXPECT_EQ(read->accSelect(SELFLAG_TAKESELECTION, child(6)), E_INVALIDARG);
    EXPECT_EQ(chosen, std::vector<size_t>{1});
    // The new state comes from view.selected, which the select callback set to 1.
    EXPECT_EQ(long_of(&IAccessible::get_accState, *read, 2) & STATE_SYSTEM_SELECTED,
              STATE_SYSTEM_SELECTED);

    // No entry before the first or after the last; after the window has gone every query fails.
    BSTR name = nullptr;
    // Child numbers run from 1 to 5, so -1 and 6 are rejected by name and location queries alike.
    for (const LONG bad : {-1L, 6L}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(read->get_accName(child(bad), &name), E_INVALIDARG);
        EXPECT_EQ(read->accLocation(&left, &top, &width, &height, child(bad)), E_INVALIDARG);
    }
    disconnect(object);
    EXPECT_EQ(read->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(read->get_accName(child(2), &name), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(read->accSelect(SELFLAG_TAKESELECTION, child(2)), CO_E_OBJNOTCONNECTED);
}

// Wine's oleacc has no annotation service: naming then does nothing and says so. On Windows the
// name is taken.
TEST(Accessibility, NamingAChildWindowTakesOrDegradesCleanly) {
    HWND edit = CreateWindowExW(0, L"EDIT", L"", 0, 0, 0, 100, 20, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    {
        // The inner scope ends the annotations before the edit window is destroyed.
        Annotations annotations;
        // A null window is refused whether or not the service exists.
        EXPECT_FALSE(annotations.set_name(nullptr, "项目名"));
        const bool taken = annotations.set_name(edit, "项目名");
        if (taken) {
            IAccessible* read = nullptr;
            ASSERT_EQ(
                AccessibleObjectFromWindow(edit, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                           reinterpret_cast<void**>(&read)),  // NOLINT
                S_OK);
            EXPECT_EQ(name_of(*read, CHILDID_SELF), L"项目名");
            read->Release();
        } else {
            // RecordProperty puts the note into the test's XML result, so a skipped check is
            // visible there.
            RecordProperty("annotation", "not available (the name could not be checked)");
        }
    }
    DestroyWindow(edit);
}

}  // namespace
}  // namespace velunor::win32
