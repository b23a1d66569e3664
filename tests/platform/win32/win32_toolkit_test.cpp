/*
 * Checks the small Win32 helpers one at a time: UTF-8 and UTF-16 conversion, DPI scaling of
 * lengths and rectangles, how tray mouse messages map to events, how an ICO file's image is found,
 * how system DLL functions are looked up, how layered-window style and mode are chosen, and how
 * tasks posted from other threads reach the window thread. `ico` builds byte images in the ICO
 * layout for `find_ico_image`. `run_messages_until` pumps this thread's messages for a bounded
 * time so that `TaskRouter`'s posted tasks get dispatched.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32/scale.h"
#include "platform/win32/system_library.h"
#include "platform/win32/task_router.h"
#include "platform/win32/transparency.h"
#include "platform/win32/tray.h"
#include "platform/win32/wide_text.h"
#include "ui/main/tray_icon.h"

namespace velunor::win32 {
namespace {

// Each case is converted both ways. The last one holds a character outside the BMP, which takes
// two wchar_t units.
TEST(WideText, CrossesTheBoundaryBothWays) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"abc 1:2", L"abc 1:2"},
        {"新增/修改", L"新增/修改"},
        {"剩余：\xF0\x9F\x98\x80", L"剩余：\U0001F600"},  // a pair of surrogates
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_wide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(to_utf8(c.wide), c.utf8) << c.utf8;
    }
}

// The input is split into two literals because "\xFFb" would be read as one escape, with b taken
// as a hex digit. Only presence is checked, not how many U+FFFD appear.
TEST(WideText, MalformedTextBecomesReplacementCharacters) {
    // A byte that starts no sequence, a cut sequence: each shown as U+FFFD, the rest kept.
    const std::wstring wide = to_wide(
        "a\xFF"
        "b\xE6\x96");
    EXPECT_EQ(wide.front(), L'a');
    EXPECT_NE(wide.find(L'b'), std::wstring::npos);
    EXPECT_NE(wide.find(L'\xFFFD'), std::wstring::npos);
    // A lone surrogate from the system comes back as U+FFFD, not as bytes SQLite would refuse.
    EXPECT_EQ(to_utf8(std::wstring(L"x") + static_cast<wchar_t>(0xD800) + L"y"), "x\xEF\xBF\xBDy");
}

TEST(WideText, ControlTextBreaksEveryLineWithCrLf) {
    EXPECT_EQ(to_control_text("项目名：\r\n\r\n到期时间："), L"项目名：\r\n\r\n到期时间：");
    // A lone LF and a lone CR each become CRLF, while an existing CRLF stays one break.
    EXPECT_EQ(to_control_text("a\nb\rc\r\n"), L"a\r\nb\r\nc\r\n");
    EXPECT_EQ(to_control_text("\n\r"), L"\r\n\r\n");  // LF then CR: two breaks, not one
}

TEST(Scale, RoundsToTheNearestPixelBothWays) {
    struct Case {
        int dpi;
        int logical;
        int device;
    };
    // Halves round away from zero: 35 × 1.5 = 52.5 gives 53, and -3 × 1.5 = -4.5 gives -5.
    const Case cases[] = {
        {96, 300, 300}, {120, 300, 375}, {144, 35, 53},  // 52.5 rounds up
        {144, -3, -5},  {192, 112, 224}, {0, 7, 7},      // no DPI: the forms' pixels
    };
    for (const Case& c : cases) {
        const Scale scale(c.dpi);
        EXPECT_EQ(scale.to_device(c.logical), c.device) << c.dpi << " " << c.logical;
    }
    EXPECT_EQ(Scale(120).to_logical(375), 300);
    // 1365 / 1.5 = 910 exactly.
    EXPECT_EQ(Scale(144).to_logical(1365), 910);
}

TEST(Scale, RectanglesSideBySideStaySideBySide) {
    const Scale scale(144);
    const Rect upper = scale.to_device(Rect{0, 0, 300, 111});
    const Rect lower = scale.to_device(Rect{0, 111, 300, 35});
    // The upper bottom edge and the lower top edge both come from the same logical 111 (166.5,
    // rounded to 167), so no gap or overlap appears between them.
    EXPECT_EQ(upper.top + upper.height, lower.top);
}

TEST(Scale, AWindowAtTheScreensRightEdgeTouchesItAtEveryDpi) {
    for (const int dpi : {96, 120, 144, 168, 192}) {
        for (const int width : {1280, 1365, 1366, 1920, 2559}) {
            const Scale scale(dpi);
            const Rect device_screen{0, 0, width, 1000};
            const Rect screen = scale.to_logical(device_screen);
            const Rect panel{screen.left + screen.width - 300, screen.top, 300, 112};
            // The logical screen width is rounded (1366 at 144 DPI is 910.67 logical pixels), so
            // scaling the panel back alone need not end on the device edge; window_to_device must
            // still place the right edge exactly at the width.
            const Rect placed = scale.window_to_device(panel, device_screen);
            EXPECT_EQ(placed.left + placed.width, width) << dpi << " " << width;
            EXPECT_EQ(placed.top, 0);
            EXPECT_NEAR(placed.width, scale.to_device(300), 1) << dpi << " " << width;
        }
    }
}

TEST(Tray, MouseMessagesGiveTheTrayCodes) {
    EXPECT_EQ(tray_event_of(WM_LBUTTONUP), TrayEvent::left_release);
    EXPECT_EQ(tray_event_of(WM_LBUTTONDBLCLK), TrayEvent::double_click);
    EXPECT_EQ(tray_event_of(WM_RBUTTONUP), TrayEvent::context_menu);
    EXPECT_EQ(tray_event_of(WM_CONTEXTMENU), TrayEvent::context_menu);
    // Moves, presses and a right double click give no tray event.
    for (const UINT ignored : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}) {
        EXPECT_FALSE(tray_event_of(ignored)) << ignored;
    }
    // The enumerators' numeric values are pinned as well.
    EXPECT_EQ(static_cast<int>(TrayEvent::left_release), 1);
    EXPECT_EQ(static_cast<int>(TrayEvent::double_click), 2);
    EXPECT_EQ(static_cast<int>(TrayEvent::context_menu), 3);
}

// An ICO file: its header and one directory entry per (width, size, offset).
std::vector<unsigned char> ico(std::initializer_list<std::array<uint32_t, 3>> entries,
                               size_t total) {
    // In the ICO layout, bytes 2–3 are the type (1 for an icon) and bytes 4–5 the count. Each
    // 16-byte entry has its width at byte 0, then little-endian size at 8 and offset at 12. The
    // buffer is never shorter than header plus entries.
    std::vector<unsigned char> bytes(std::max<size_t>(total, 6 + 16 * entries.size()), 0);
    bytes[2] = 1;
    bytes[4] = static_cast<unsigned char>(entries.size());
    size_t at = 6;
    for (const auto& [width, size, offset] : entries) {
        bytes[at] = static_cast<unsigned char>(width);
        for (size_t i = 0; i < 4; ++i) {
            bytes[at + 8 + i] = static_cast<unsigned char>(size >> (8 * i));
            bytes[at + 12 + i] = static_cast<unsigned char>(offset >> (8 * i));
        }
        at += 16;
    }
    return bytes;
}

TEST(Tray, FindsTheIconImageOfTheWantedSize) {
    const auto two = ico({{16, 10, 38}, {32, 20, 48}}, 68);
    EXPECT_EQ(find_ico_image(two, 32), (IcoImage{.offset = 48, .size = 20, .width = 32}));
    EXPECT_EQ(find_ico_image(two, 24)->width, 32);              // else the largest
    // 60 + 20 = 80 ends past the 70-byte file.
    EXPECT_FALSE(find_ico_image(ico({{32, 20, 60}}, 70), 32));  // runs past the end
    EXPECT_FALSE(find_ico_image(ico({{32, 0, 22}}, 70), 32));   // empty
    auto cursor = two;
    cursor[2] = 2;  // a cursor file, not an icon
    EXPECT_FALSE(find_ico_image(cursor, 32));
    // Five bytes do not hold the 6-byte header.
    EXPECT_FALSE(find_ico_image(std::span<const unsigned char>(two).first(5), 32));
}

TEST(Tray, TheProgramsIconBecomesAnIcon) {
    const std::optional<IcoImage> image = find_ico_image(kTrayIconIco, 32);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    auto* bits = const_cast<BYTE*>(kTrayIconIco.data() + image->offset);  // NOLINT
    HICON icon = CreateIconFromResourceEx(bits, static_cast<DWORD>(image->size), TRUE, 0x00030000,
                                          16, 16, LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr);
    DestroyIcon(icon);
}

// Both a missing function and a missing library give a null pointer.
TEST(SystemLibrary, LoadsWindowsOwnDllsAtFirstUse) {
    struct Case {
        const wchar_t* dll;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {L"kernel32.dll", "GetTickCount", true},      // loaded already
        {L"shell32.dll", "Shell_NotifyIconW", true},  // the tray's
        {L"oleacc.dll", "LresultFromObject", true},   // a screen reader's
        {L"oleaut32.dll", "SysAllocStringLen", true},
        {L"shcore.dll", "GetDpiForMonitor", true},
        {L"shell32.dll", "NoSuchFunction", false},
        {L"no-such-library.dll", "Shell_NotifyIconW", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(system_function(c.dll, c.name) != nullptr, c.found) << c.name;
    }
}

TEST(Transparency, StyleAndModeFollowTheRequest) {
    constexpr LONG_PTR kOther = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    // Without click-through, only WS_EX_LAYERED is kept. With it, the other bits stay and
    // WS_EX_TRANSPARENT is added.
    EXPECT_EQ(layered_style(kOther, false), WS_EX_LAYERED);  // every other bit dropped
    EXPECT_EQ(layered_style(kOther, true), kOther | WS_EX_LAYERED | WS_EX_TRANSPARENT);
    struct Case {
        bool use_alpha;
        bool use_key;
        DWORD mode;
    };
    const Case cases[] = {{true, true, LWA_COLORKEY | LWA_ALPHA},
                          {false, true, LWA_COLORKEY},
                          {true, false, LWA_ALPHA},
                          {false, false, LWA_ALPHA}};
    // With neither alpha nor key requested, the mode still falls back to LWA_ALPHA.
    for (const Case& c : cases) {
        EXPECT_EQ(layered_mode({.alpha = 150, .use_alpha = c.use_alpha, .use_key = c.use_key}),
                  c.mode)
            << c.use_alpha << c.use_key;
    }
}

// Runs the thread's messages until `done` holds or a second has passed.
template <typename Done>
void run_messages_until(Done done) {
    // The one-second cap ends a wait whose condition never holds; MsgWaitForMultipleObjects sleeps
    // up to 10 ms until input arrives.
    const ULONGLONG end = GetTickCount64() + 1000;
    while (!done() && GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            DispatchMessageW(&msg);
        }
    }
}

TEST(TaskRouter, RunsTasksFromOtherThreadsInOrderOnTheWindowThread) {
    TaskRouter router(GetModuleHandleW(nullptr));
    const DWORD window_thread = GetCurrentThreadId();
    std::vector<int> ran;
    std::atomic<bool> wrong_thread = false;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            router.post([&, i] {
                wrong_thread = wrong_thread || GetCurrentThreadId() != window_thread;
                ran.push_back(i);
            });
        }
    });
    // Joining first means all 100 tasks are queued before any runs, so their order comes from the
    // router alone. `ran` is touched only on this thread.
    poster.join();
    run_messages_until([&] { return ran.size() == 100; });
    ASSERT_EQ(ran.size(), 100U);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ran[static_cast<size_t>(i)], i);
    }
    EXPECT_FALSE(wrong_thread);
    // Once closed, nothing more runs.
    router.close();
    router.post([&] { ran.push_back(-1); });
    // Pumps for the full second, giving a wrongly queued task every chance to run.
    run_messages_until([] { return false; });
    EXPECT_EQ(ran.size(), 100U);
}

}  // namespace
}  // namespace velunor::win32
