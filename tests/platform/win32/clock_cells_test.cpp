// The panel's clock under Wine, on a display: a tick repaints only the digits that changed when
// the clock's face gives every digit one width, the whole label otherwise; and after many ticks,
// switches to a countdown and back, the window shows exactly what a whole repaint draws.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/toolkit.h"
#include "platform/win32/form_builder.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_toolkit.h"

namespace velunor {
namespace {

class QuietHandler final : public EventHandler {
  public:
    void on_window_created(WindowId /*window*/) override {}
    void on_window_destroying(WindowId /*window*/) override {}
    void on_tray_event(TrayEvent /*event*/) override {}
    void on_mouse_press(ControlId /*control*/, MouseButton /*button*/) override {}
    void on_button_click(ControlId /*control*/) override {}
    void on_menu_entry(MenuEntryId /*entry*/) override {}
};

HWND main_window() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
            if (std::wstring(name) == L"VelunorWindow" && GetWindow(hwnd, GW_OWNER) == nullptr) {
                *reinterpret_cast<HWND*>(data) = hwnd;  // NOLINT(performance-no-int-to-ptr)
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));  // NOLINT
    return found;
}

// The client area's pixels as the window holds them, row by row.
std::vector<uint32_t> client_pixels(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int width = client.right;
    const int height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(dc);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* first = static_cast<const uint32_t*>(bits);
    std::vector<uint32_t> pixels(first, first + static_cast<ptrdiff_t>(width) * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, dc);
    return pixels;
}

// How many pixels the next paint repaints.
long pending_area(HWND hwnd) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(hwnd, region, FALSE);
    const DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<char> data(size);
    auto* header = reinterpret_cast<RGNDATA*>(data.data());
    long area = 0;
    if (size > 0 && GetRegionData(region, size, header) == size) {
        const auto* rects = reinterpret_cast<const RECT*>(header->Buffer);
        for (DWORD i = 0; i < header->rdh.nCount; ++i) {
            area += (rects[i].right - rects[i].left) * (rects[i].bottom - rects[i].top);
        }
    }
    DeleteObject(region);
    return area;
}

// The advances of the digits 0 to 9 in the clock's face.
std::vector<int> clock_digit_advances(HWND hwnd) {
    const ControlForm* clock = nullptr;
    for (const ControlForm& form : form::kControls) {
        if (form.id == ControlId::透明标签_time) {
            clock = &form;
        }
    }
    HDC dc = GetDC(hwnd);
    win32::FontFaces faces;
    HFONT font = win32::make_font(*clock, win32::Scale(GetDeviceCaps(dc, LOGPIXELSX)), faces);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<int> advances(10);
    GetCharWidth32W(dc, L'0', L'9', advances.data());
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(hwnd, dc);
    return advances;
}

std::string two(int n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}
std::string clock_text(int seconds) {
    seconds %= 24 * 3600;
    return two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
}

struct TickRun {
    bool ran = false;
    std::vector<int> advances;  // of the clock's digits
    long label_area = 0;
    int cell_ticks = 0;   // clock ticks that repainted less than the label
    int whole_ticks = 0;  // and the whole label
    long clock_area = 0;  // what all clock ticks repainted
    // Clock ticks whose repaint was not what the digits' advances ask for.
    std::vector<std::string> wrong;
    size_t pixel_count = 0;
    int unlike_ticks = 0;      // ticks after which the window differed from a whole repaint
    std::string first_unlike;  // the first of them
};

// Runs the ticks on the window thread, each painted before the next, then compares the window
// with a whole repaint of it.
void tick_and_compare(Toolkit& tk, TickRun& run) {
    HWND hwnd = main_window();
    ASSERT_NE(hwnd, nullptr);
    run.ran = true;
    run.advances = clock_digit_advances(hwnd);
    tk.set_window_background(WindowId::main, kColourKey);
    tk.set_background(ControlId::列表框_记录, kColourKey);
    tk.apply_window_transparency(WindowId::main, {.alpha = 150,
                                                  .use_alpha = true,
                                                  .key = kColourKey,
                                                  .use_key = true,
                                                  .click_through = false});
    tk.set_text(ControlId::透明标签_差大值, "");
    tk.set_visible(ControlId::透明标签_停止, false);
    UpdateWindow(hwnd);
    HDC dc = GetDC(hwnd);
    const win32::Scale scale(GetDeviceCaps(dc, LOGPIXELSX));
    ReleaseDC(hwnd, dc);
    const Rect label = scale.to_device(tk.geometry(ControlId::透明标签_time));
    run.label_area = static_cast<long>(label.width) * label.height;

    // Each tick is painted, then compared with a whole repaint of the window: a tick that
    // leaves the window right from a right window leaves it right after any number of ticks.
    const auto tick = [&](const std::string& time, const std::string& date) {
        tk.set_text(ControlId::透明标签_time, time);
        tk.set_text(ControlId::透明标签_日期, date);
        const long area = pending_area(hwnd);
        UpdateWindow(hwnd);
        const std::vector<uint32_t> ticked = client_pixels(hwnd);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const std::vector<uint32_t> whole = client_pixels(hwnd);
        run.pixel_count = whole.size();
        size_t differing = 0;
        for (size_t i = 0; i < whole.size() && i < ticked.size(); ++i) {
            differing += (whole[i] & 0xFFFFFFU) != (ticked[i] & 0xFFFFFFU) ? 1 : 0;
        }
        if (differing > 0) {
            ++run.unlike_ticks;
            run.first_unlike = run.first_unlike.empty()
                                   ? time + " " + date + ": " + std::to_string(differing) + " px"
                                   : run.first_unlike;
        }
        return area;
    };
    // The clock across midnight: carries over one to six digits, and a new date. A tick keeps
    // every character in its place when each changed digit has the advance of the one before:
    // it then repaints the changed digits only (a single one far less than the label), else the
    // whole label.
    const auto advance = [&](char c) { return c == ':' ? 0 : run.advances[c - '0']; };
    const int start = 23 * 3600 + 58 * 60 + 50;
    tick(clock_text(start), "2026年12月13日");
    for (int s = start + 1; s <= start + 90; ++s) {
        const std::string before = clock_text(s - 1);
        const std::string after = clock_text(s);
        const bool date_kept = s != 24 * 3600;
        const long area = tick(after, date_kept ? "2026年12月13日" : "2026年12月14日");
        bool kept = true;
        int changed = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            kept = kept && advance(before[i]) == advance(after[i]);
            changed += before[i] != after[i] ? 1 : 0;
        }
        (area < run.label_area ? run.cell_ticks : run.whole_ticks) += 1;
        run.clock_area += area;
        const bool right = kept ? area > 0 && area < run.label_area &&
                                      (changed > 1 || !date_kept || area * 4 < run.label_area)
                                : area >= run.label_area;
        if (!right) {
            run.wrong.push_back(before + " to " + after + ": " + std::to_string(area) + " px");
        }
    }
    // A countdown: the date label shows the item's name, the years/months/days text shortens.
    tk.set_visible(ControlId::透明标签_停止, true);
    for (int left = 86410; left >= 86390; --left) {
        tk.set_text(ControlId::透明标签_差大值, left >= 86400 ? "剩余:1天" : "剩余:");
        tick(clock_text(left), "项目 1");
    }
    // The countdown ends and the clock returns.
    tk.set_visible(ControlId::透明标签_停止, false);
    tk.set_text(ControlId::透明标签_差大值, "");
    for (int s = 100; s < 112; ++s) {
        tick(clock_text(s), "2026年12月14日");
    }
}

TEST(ClockCells, TicksRepaintTheChangedDigitsAndLeaveTheWindowAsAWholeRepaintDraws) {
    Win32Toolkit tk;
    QuietHandler handler;
    tk.set_event_handler(&handler);
    TickRun run;
    tk.post([&] {
        tick_and_compare(tk, run);
        tk.destroy_window(WindowId::main);
    });
    tk.run_main_window();
    tk.set_event_handler(nullptr);

    ASSERT_TRUE(run.ran);
    std::string advances;
    for (const int a : run.advances) {
        advances += std::to_string(a) + " ";
    }
    EXPECT_TRUE(run.wrong.empty())
        << "digits' advances " << advances << ", label " << run.label_area
        << " px; wrong: " << (run.wrong.empty() ? "" : run.wrong.front());
    EXPECT_GT(run.pixel_count, 0U);
    EXPECT_EQ(run.unlike_ticks, 0) << "first " << run.first_unlike << " of " << run.pixel_count;
    const int ticks = run.cell_ticks + run.whole_ticks;
    std::printf(
        "digits' advances %s; label %ld px; %d clock ticks repainted their cells, %d the "
        "whole label; %ld px a tick\n",
        advances.c_str(), run.label_area, run.cell_ticks, run.whole_ticks,
        ticks > 0 ? run.clock_area / ticks : 0L);
}

}  // namespace
}  // namespace velunor
