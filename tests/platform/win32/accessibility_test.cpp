// What a screen reader meets in the main window: the drawn labels and tabs as children of its
// client area, read back through the system's accessibility calls.
#include "platform/win32/accessibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velunor::win32 {
namespace {

// The main window's controls as the backend keeps them after building, without windows: the
// list box gets a stand-in handle.
Controls main_controls(HWND list) {
    Controls controls{};
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) == WindowId::main) {
            Control& c = at(controls, form.id);
            c.form = &form;
            c.rect = form.rect;
            c.text = std::string(form.text);
        }
    }
    at(controls, ControlId::列表框_记录).hwnd = list;
    return controls;
}

TEST(Accessibility, TheMainWindowShowsItsLabelsTabsAndListInFormOrder) {
    HWND list = reinterpret_cast<HWND>(0x1234);  // NOLINT(performance-no-int-to-ptr)
    Controls controls = main_controls(list);
    at(controls, ControlId::透明标签_time).text = "12:34:56";
    at(controls, ControlId::透明标签_差大值).text = "";      // says nothing: left out
    at(controls, ControlId::透明标签_停止).visible = false;  // hidden: left out
    at(controls, ControlId::标签_完成记录).selected = true;

    struct Row {
        ControlId id;
        std::wstring name;
        LONG role;
        LONG state;
        HWND hwnd;
    };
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
    const std::vector<AccessibleChild> children =
        main_window_children(controls, Scale(144), POINT{1000, 20});
    ASSERT_EQ(children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(children[i].id, expected[i].id);
        EXPECT_EQ(children[i].name, expected[i].name);
        EXPECT_EQ(children[i].hwnd, expected[i].hwnd);
        if (expected[i].hwnd == nullptr) {
            EXPECT_EQ(children[i].role, expected[i].role);
            EXPECT_EQ(children[i].state, expected[i].state);
        }
        EXPECT_EQ(child_number(controls, expected[i].id), static_cast<LONG>(i) + 1);
    }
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
    if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == OBJID_CLIENT) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        auto* object = reinterpret_cast<ClientAccessible*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return LresultFromObject(IID_IAccessible, wparam, as_accessible(object));
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

VARIANT child(LONG number) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = number;
    return v;
}

std::wstring name_of(IAccessible& object, LONG number) {
    BSTR name = nullptr;
    if (object.get_accName(child(number), &name) != S_OK || name == nullptr) {
        return L"(none)";
    }
    std::wstring text(name, SysStringLen(name));
    SysFreeString(name);
    return text;
}

LONG long_of(HRESULT (IAccessible::*get)(VARIANT, VARIANT*), IAccessible& object, LONG number) {
    VARIANT v;
    VariantInit(&v);
    if ((object.*get)(child(number), &v) != S_OK || v.vt != VT_I4) {
        return -1;
    }
    return v.lVal;
}

TEST(Accessibility, AScreenReaderReadsTheTabsThroughTheWindow) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &answering_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"VelunorAccessibilityTest";
    ASSERT_NE(RegisterClassW(&window_class), 0);
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"Velunorv0.7", 0, 100, 50, 300,
                                  112, HWND_MESSAGE, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);

    std::vector<AccessibleChild> children(2);
    children[0].name = L"当前目标";
    children[0].role = ROLE_SYSTEM_PAGETAB;
    children[0].state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED;
    children[0].screen = RECT{108, 138, 158, 154};
    children[1].name = L"已完成记录";
    children[1].role = ROLE_SYSTEM_PAGETAB;
    children[1].state = STATE_SYSTEM_SELECTABLE;
    children[1].screen = RECT{164, 138, 229, 154};
    ClientAccessible* object = make_client_accessible(window, [&children] { return children; });
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));  // NOLINT

    IAccessible* read = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&read)),  // NOLINT
              S_OK);
    ASSERT_NE(read, nullptr);

    LONG count = 0;
    EXPECT_EQ(read->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(name_of(*read, CHILDID_SELF), L"Velunorv0.7");
    EXPECT_EQ(long_of(&IAccessible::get_accRole, *read, CHILDID_SELF), ROLE_SYSTEM_CLIENT);
    EXPECT_EQ(name_of(*read, 1), L"当前目标");
    EXPECT_EQ(name_of(*read, 2), L"已完成记录");
    EXPECT_EQ(long_of(&IAccessible::get_accRole, *read, 2), ROLE_SYSTEM_PAGETAB);
    EXPECT_EQ(long_of(&IAccessible::get_accState, *read, 1),
              STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED);
    VARIANT selection;
    EXPECT_EQ(read->get_accSelection(&selection), S_OK);
    EXPECT_EQ(selection.lVal, 1);

    // The objects answer from the state at the time of the query: the other tab is chosen.
    children[0].state = STATE_SYSTEM_SELECTABLE;
    children[1].state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED;
    EXPECT_EQ(long_of(&IAccessible::get_accState, *read, 2),
              STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED);
    VARIANT hit;
    EXPECT_EQ(read->accHitTest(170, 140, &hit), S_OK);
    EXPECT_EQ(hit.lVal, 2);
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
    EXPECT_EQ(read->accLocation(&left, &top, &width, &height, child(2)), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{164, 138, 65, 16}));
    // No third child; after the window has gone every query fails.
    BSTR name = nullptr;
    EXPECT_EQ(read->get_accName(child(3), &name), E_INVALIDARG);
    disconnect(object);
    EXPECT_EQ(read->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(read->get_accName(child(1), &name), CO_E_OBJNOTCONNECTED);

    read->Release();
    DestroyWindow(window);
    as_accessible(object)->Release();
    UnregisterClassW(window_class.lpszClassName, instance);
    CoUninitialize();
}

// Wine's oleacc has no annotation service: naming then does nothing and says so. On Windows the
// name is taken.
TEST(Accessibility, NamingAChildWindowTakesOrDegradesCleanly) {
    HWND edit = CreateWindowExW(0, L"EDIT", L"", 0, 0, 0, 100, 20, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    {
        Annotations annotations;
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
            RecordProperty("annotation", "not available (the name could not be checked)");
        }
    }
    DestroyWindow(edit);
}

}  // namespace
}  // namespace velunor::win32
