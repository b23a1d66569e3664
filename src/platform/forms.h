// The two windows' forms as data: every control (its window, parent, kind, place, size, text,
// font and colours) and every popup menu's entries. Each toolkit backend builds its widgets from
// these tables and the fake toolkit starts its controls from them; nothing here names a toolkit.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/toolkit.h"

namespace velunor {

enum class ControlKind {
    transparent_label,  // draws only its text; what lies beneath shows through
    tab_label,          // a label on a three-colour gradient background, no frame
    label,              // a plain label on the window's background
    list_box,           // one entry selectable at a time, entries in the order added
    group_box,          // a captioned frame; its controls move with it
    edit_line,          // one line of text
    edit_short_int,     // a short integer: digits and '-' only, tidied on losing the focus
    edit_note,          // several lines, no scroll bars
    date_box,           // a date shown, with a hidden time of day
    button,
};

// The font faces the forms name. A backend maps each to the face it has, or a look-alike.
enum class FontFace {
    platform_default,  // the platform's default interface font
    新宋体,
    微软雅黑,
    方正粗黑宋简体,
    // A face whose space is half as wide as a Chinese character, so that the unit words of the
    // time boxes fall between the boxes.
    half_width_space,
};

struct FontForm {
    FontFace face = FontFace::platform_default;
    int pixel_height = 0;  // character height in pixels; 0: the face's default size
    bool bold = false;
    friend bool operator==(const FontForm&, const FontForm&) = default;
};

enum class HorizontalAlign { left, centre, right };
enum class VerticalAlign { top, centre };

struct ControlForm {
    ControlId id;
    // The group box the control sits in; none: directly in its window.
    std::optional<ControlId> parent{};
    ControlKind kind = ControlKind::label;
    Rect rect{};  // inside the parent
    std::string_view text{};
    FontForm font{};
    HorizontalAlign horizontal = HorizontalAlign::left;
    VerticalAlign vertical = VerticalAlign::centre;
    bool word_wrap = false;
    std::optional<Rgb> text_colour{};  // none: the platform's
    // A tab label's three gradient colours, all this one at definition.
    std::optional<Rgb> background{};
};

struct WindowForm {
    WindowId id;
    int width;
    int height;
};

struct MenuEntryForm {
    MenuId menu;
    MenuEntryId entry;
    std::string_view text;
};

namespace form {

using enum ControlKind;
using enum FontFace;
using H = HorizontalAlign;
using V = VerticalAlign;

// Every control of both windows, in the order of creation: a control listed later lies over
// the ones before it.
inline constexpr ControlForm kControls[] = {
    // ---- the main window ----
    {.id = ControlId::透明标签_time,
     .kind = transparent_label,
     .rect = {0, 0, 300, 112},
     .text = "透明标签",
     .font = {新宋体, 56, true},
     .horizontal = H::centre,
     .text_colour = kWhite},
    {.id = ControlId::透明标签_日期,
     .kind = transparent_label,
     .rect = {144, 80, 152, 32},
     .text = "透明标签",
     .font = {微软雅黑, 14},
     .horizontal = H::right,
     .text_colour = kWhite},
    {.id = ControlId::透明标签_差大值,
     .kind = transparent_label,
     .rect = {16, 8, 144, 24},
     .text = "透明标签",
     .font = {新宋体, 14},
     .horizontal = H::left,
     .text_colour = kWhite},
    {.id = ControlId::透明标签_停止,
     .kind = transparent_label,
     .rect = {264, 8, 24, 24},
     .text = "停止",
     .font = {新宋体, 14},
     .horizontal = H::centre,
     .text_colour = kWhite},
    {.id = ControlId::标签_当前目标,
     .kind = tab_label,
     .rect = {8, 88, 50, 16},
     .text = "当前目标",
     .horizontal = H::centre,
     .text_colour = kWhite,
     .background = kGrey},
    {.id = ControlId::标签_完成记录,
     .kind = tab_label,
     .rect = {64, 88, 65, 16},
     .text = "已完成记录",
     .horizontal = H::centre,
     .text_colour = kWhite,
     .background = kGrey},
    {.id = ControlId::列表框_记录,
     .kind = list_box,
     .rect = {0, 112, 300, 128},
     .font = {方正粗黑宋简体, 29, true},
     .text_colour = kWhite},
    // ---- the edit window: the add/modify panel ----
    {.id = ControlId::分组框_增改,
     .kind = group_box,
     .rect = {5, 5, 211, 299},
     .text = "新增/修改"},
    {.id = ControlId::透明标签1,
     .parent = ControlId::分组框_增改,
     .kind = transparent_label,
     .rect = {11, 19, 72, 136},
     .text = "项目名：\r\n\r\n到期时间：\r\n\r\n\r\n备注：",
     .font = {微软雅黑, 14},
     .vertical = V::top},
    {.id = ControlId::编辑框_项目名,
     .parent = ControlId::分组框_增改,
     .kind = edit_line,
     .rect = {67, 19, 136, 24}},
    {.id = ControlId::日期框_到期时间,
     .parent = ControlId::分组框_增改,
     .kind = date_box,
     .rect = {83, 59, 120, 24}},
    {.id = ControlId::透明标签2,
     .parent = ControlId::分组框_增改,
     .kind = transparent_label,
     .rect = {75, 91, 128, 16},
     .text = "时     分     秒",
     .font = {half_width_space, 12},
     .horizontal = H::right},
    // The time boxes lie over the unit words.
    {.id = ControlId::编辑框_时,
     .parent = ControlId::分组框_增改,
     .kind = edit_short_int,
     .rect = {80, 91, 24, 16},
     .text = "00",
     .horizontal = H::centre},
    {.id = ControlId::编辑框_分,
     .parent = ControlId::分组框_增改,
     .kind = edit_short_int,
     .rect = {123, 91, 24, 16},
     .text = "00",
     .horizontal = H::centre},
    {.id = ControlId::编辑框_秒,
     .parent = ControlId::分组框_增改,
     .kind = edit_short_int,
     .rect = {163, 91, 24, 16},
     .text = "00",
     .horizontal = H::centre},
    {.id = ControlId::编辑框_备注,
     .parent = ControlId::分组框_增改,
     .kind = edit_note,
     .rect = {59, 115, 144, 136}},
    {.id = ControlId::按钮_增改_返回,
     .parent = ControlId::分组框_增改,
     .kind = button,
     .rect = {7, 259, 88, 32},
     .text = "返回"},
    {.id = ControlId::按钮_增改_确认,
     .parent = ControlId::分组框_增改,
     .kind = button,
     .rect = {99, 259, 104, 32},
     .text = "确 认"},
    // ---- the edit window: the help panel ----
    {.id = ControlId::分组框_说明, .kind = group_box, .rect = {224, 8, 200, 200}, .text = "说 明"},
    {.id = ControlId::标签_说明,
     .parent = ControlId::分组框_说明,
     .kind = label,
     .rect = {16, 24, 168, 136},
     .text = "标签",
     .vertical = V::top,
     .word_wrap = true},
    {.id = ControlId::按钮_说明_退出,
     .parent = ControlId::分组框_说明,
     .kind = button,
     .rect = {40, 168, 120, 24},
     .text = "退 出"},
};

// The windows' sizes as their forms define them. The program sizes and places the main window
// at start-up; the edit window opens at this size, centred on the primary screen.
inline constexpr WindowForm kWindows[] = {
    {WindowId::main, 300, 240},
    {WindowId::edit, 435, 315},
};

// The popup menus' entries, each menu's in its order.
inline constexpr MenuEntryForm kMenuEntries[] = {
    {MenuId::菜单_列表选项, MenuEntryId::修改, "修改"},
    {MenuId::菜单_列表选项, MenuEntryId::开始倒计时, "开始倒计时"},
    {MenuId::菜单_列表选项, MenuEntryId::删除, "删除"},
    {MenuId::菜单_列表选项, MenuEntryId::详情, "详情"},
    {MenuId::菜单_列表选项, MenuEntryId::完成, "完成"},
    {MenuId::菜单_当前目标, MenuEntryId::新增目标, "新增目标"},
    {MenuId::菜单_托盘, MenuEntryId::说明, "说明"},
    {MenuId::菜单_托盘, MenuEntryId::退出, "退出"},
};

// The form of one control; every ControlId has exactly one.
constexpr const ControlForm& control(ControlId id) {
    for (const ControlForm& form : kControls) {
        if (form.id == id) {
            return form;
        }
    }
    return kControls[0];  // unreachable: the table is checked below
}

constexpr const WindowForm& window(WindowId id) {
    return id == WindowId::main ? kWindows[0] : kWindows[1];
}

// The entries of one menu, in order: a run of kMenuEntries.
constexpr std::span<const MenuEntryForm> menu(MenuId id) {
    size_t first = 0;
    while (first < std::size(kMenuEntries) && kMenuEntries[first].menu != id) {
        ++first;
    }
    size_t last = first;
    while (last < std::size(kMenuEntries) && kMenuEntries[last].menu == id) {
        ++last;
    }
    return std::span<const MenuEntryForm>(kMenuEntries).subspan(first, last - first);
}

namespace detail {

// Each control once, in its own window, inside a group box of the same window.
constexpr bool controls_complete() {
    if (std::size(kControls) != static_cast<size_t>(kControlCount)) {
        return false;
    }
    for (int i = 0; i < kControlCount; ++i) {
        int seen = 0;
        for (const ControlForm& form : kControls) {
            if (form.id == static_cast<ControlId>(i)) {
                ++seen;
                if (form.parent && (window_of(*form.parent) != window_of(form.id) ||
                                    control(*form.parent).kind != group_box)) {
                    return false;
                }
            }
        }
        if (seen != 1) {
            return false;
        }
    }
    return true;
}

// Each entry once, a menu's entries side by side.
constexpr bool menus_complete() {
    if (std::size(kMenuEntries) != static_cast<size_t>(kMenuEntryCount)) {
        return false;
    }
    for (int i = 0; i < kMenuEntryCount; ++i) {
        int seen = 0;
        for (const MenuEntryForm& form : kMenuEntries) {
            seen += form.entry == static_cast<MenuEntryId>(i) ? 1 : 0;
        }
        if (seen != 1) {
            return false;
        }
    }
    size_t total = 0;
    for (MenuId menu : {MenuId::菜单_列表选项, MenuId::菜单_当前目标, MenuId::菜单_托盘}) {
        total += form::menu(menu).size();
    }
    return total == std::size(kMenuEntries);
}

static_assert(controls_complete(), "every control has one form, inside a group box of its window");
static_assert(menus_complete(), "every menu entry has one form, in one run per menu");

}  // namespace detail

}  // namespace form

}  // namespace velunor
