// The two windows' forms as data: every control (its window, parent, kind, place, size, text,
// font and colours) and every popup menu's entries. Each toolkit backend builds its widgets from
// these tables and the fake toolkit starts its controls from them; nothing here names a toolkit.
#pragma once

#include <cstdint>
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

// What a key does on a control beyond the platform's own.
enum class KeyRole : uint8_t {
    none,
    enter_confirms,  // Enter in this one-line input presses kEditConfirmButton
    escape_presses,  // Esc in the window presses this button while it is shown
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
    KeyRole keys = KeyRole::none;
    // What a screen reader calls an input, for one whose caption is a label beside it.
    std::string_view accessible_name{};
};

// What a window is to a screen reader: the panel is the program's window, the edit window a
// dialog over it.
enum class WindowRole { frame, dialog };

struct WindowForm {
    WindowId id;
    int width;
    int height;
    WindowRole role;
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

// The kinds of row the table below repeats.

// A label of the main window's clock area: white text straight on the window.
constexpr ControlForm clock_label(ControlId id, Rect rect, std::string_view text, FontForm font,
                                  HorizontalAlign horizontal) {
    return {.id = id,
            .kind = transparent_label,
            .rect = rect,
            .text = text,
            .font = font,
            .horizontal = horizontal,
            .text_colour = kWhite};
}

// A tab label of the main window: centred text on a plain grey gradient.
constexpr ControlForm tab(ControlId id, Rect rect, std::string_view text) {
    return {.id = id,
            .kind = tab_label,
            .rect = rect,
            .text = text,
            .horizontal = H::centre,
            .text_colour = kWhite,
            .background = kGrey};
}

// A control of the add/modify panel with no text of its own.
constexpr ControlForm field(ControlId id, ControlKind kind, Rect rect, std::string_view name,
                            KeyRole keys = KeyRole::none) {
    return {.id = id,
            .parent = ControlId::分组框_增改,
            .kind = kind,
            .rect = rect,
            .keys = keys,
            .accessible_name = name};
}

// One of the three time boxes, 24 by 16 at `left` in the row of the unit words.
constexpr ControlForm time_box(ControlId id, int left, std::string_view name) {
    return {.id = id,
            .parent = ControlId::分组框_增改,
            .kind = edit_short_int,
            .rect = {left, 91, 24, 16},
            .text = "00",
            .horizontal = H::centre,
            .keys = KeyRole::enter_confirms,
            .accessible_name = name};
}

constexpr ControlForm push_button(ControlId id, ControlId panel, Rect rect, std::string_view text,
                                  KeyRole keys = KeyRole::none) {
    return {.id = id, .parent = panel, .kind = button, .rect = rect, .text = text, .keys = keys};
}

// Every control of both windows, in the order of creation: a control listed later lies over
// the ones before it.
inline constexpr ControlForm kControls[] = {
    // ---- the main window ----
    clock_label(ControlId::透明标签_time, {0, 0, 300, 112}, "透明标签", {新宋体, 56, true},
                H::centre),
    clock_label(ControlId::透明标签_日期, {144, 80, 152, 32}, "透明标签", {微软雅黑, 14}, H::right),
    clock_label(ControlId::透明标签_差大值, {16, 8, 144, 24}, "透明标签", {新宋体, 14}, H::left),
    clock_label(ControlId::透明标签_停止, {264, 8, 24, 24}, "停止", {新宋体, 14}, H::centre),
    tab(ControlId::标签_当前目标, {8, 88, 50, 16}, "当前目标"),
    tab(ControlId::标签_完成记录, {64, 88, 65, 16}, "已完成记录"),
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
    field(ControlId::编辑框_项目名, edit_line, {67, 19, 136, 24}, "项目名",
          KeyRole::enter_confirms),
    field(ControlId::日期框_到期时间, date_box, {83, 59, 120, 24}, "到期时间"),
    {.id = ControlId::透明标签2,
     .parent = ControlId::分组框_增改,
     .kind = transparent_label,
     .rect = {75, 91, 128, 16},
     .text = "时     分     秒",
     .font = {half_width_space, 12},
     .horizontal = H::right},
    // The time boxes lie over the unit words.
    time_box(ControlId::编辑框_时, 80, "时"),
    time_box(ControlId::编辑框_分, 123, "分"),
    time_box(ControlId::编辑框_秒, 163, "秒"),
    field(ControlId::编辑框_备注, edit_note, {59, 115, 144, 136}, "备注"),
    push_button(ControlId::按钮_增改_返回, ControlId::分组框_增改, {7, 259, 88, 32}, "返回",
                KeyRole::escape_presses),
    push_button(ControlId::按钮_增改_确认, ControlId::分组框_增改, {99, 259, 104, 32}, "确 认"),
    // ---- the edit window: the help panel ----
    {.id = ControlId::分组框_说明, .kind = group_box, .rect = {224, 8, 200, 200}, .text = "说 明"},
    {.id = ControlId::标签_说明,
     .parent = ControlId::分组框_说明,
     .kind = label,
     .rect = {16, 24, 168, 136},
     .text = "标签",
     .vertical = V::top,
     .word_wrap = true},
    push_button(ControlId::按钮_说明_退出, ControlId::分组框_说明, {40, 168, 120, 24}, "退 出",
                KeyRole::escape_presses),
};

// The windows' sizes as their forms define them. The program sizes and places the main window
// at start-up; the edit window opens at this size, centred on the primary screen.
inline constexpr WindowForm kWindows[] = {
    {WindowId::main, 300, 240, WindowRole::frame},
    {WindowId::edit, 435, 315, WindowRole::dialog},
};

// The height of one entry of the list box, in pixels: the line of the list's face plus one
// pixel. The main window's sizing (entries and the frame) rests on it.
inline constexpr int kListEntryHeight = 35;

// The faces a backend may draw each face of the forms in, in order of preference: the face
// itself, the name it goes by on an English system, then look-alikes. A backend takes the first
// one installed; with none installed, its interface font.
inline constexpr std::string_view kSongFaces[] = {"新宋体", "NSimSun", "宋体", "SimSun",
                                                  "Noto Serif CJK SC"};
inline constexpr std::string_view kYaHeiFaces[] = {"微软雅黑", "Microsoft YaHei",
                                                   "Noto Sans CJK SC", "SimHei"};
inline constexpr std::string_view kHeavySongFaces[] = {"方正粗黑宋简体", "Noto Serif CJK SC",
                                                       "新宋体", "NSimSun", "SimSun"};
// Half as wide a space as a Chinese character: fixed-pitch CJK faces first.
inline constexpr std::string_view kHalfWidthSpaceFaces[] = {
    "新宋体", "NSimSun", "Noto Sans Mono CJK SC", "Noto Sans CJK SC"};

constexpr std::span<const std::string_view> face_names(FontFace face) {
    switch (face) {
        case FontFace::新宋体:
            return kSongFaces;
        case FontFace::微软雅黑:
            return kYaHeiFaces;
        case FontFace::方正粗黑宋简体:
            return kHeavySongFaces;
        case FontFace::half_width_space:
            return kHalfWidthSpaceFaces;
        case FontFace::platform_default:
            break;
    }
    return {};
}

// The face that draws the Chinese of texts in the interface font where that face has none.
inline constexpr std::string_view kInterfaceCjkFace = "Noto Sans CJK SC";

// The button that Enter in the name box or a time box presses.
inline constexpr ControlId kEditConfirmButton = ControlId::按钮_增改_确认;

// The order in which Tab walks the edit window's add/modify panel; Shift+Tab walks it backwards.
inline constexpr ControlId kEditTabOrder[] = {
    ControlId::编辑框_项目名,  ControlId::日期框_到期时间, ControlId::编辑框_时,
    ControlId::编辑框_分,      ControlId::编辑框_秒,       ControlId::编辑框_备注,
    ControlId::按钮_增改_返回, ControlId::按钮_增改_确认,
};

// The panel's page tabs, in the order of their pages. The tab strip is one stop of the panel's
// Tab order, before the list: the shown page's tab takes the focus there.
inline constexpr ControlId kPageTabs[] = {ControlId::标签_当前目标, ControlId::标签_完成记录};

// The tab of the page a step leads to from the page of `shown`; the ends wrap round.
constexpr ControlId page_tab_after(ControlId shown, PageStep step) {
    constexpr size_t count = std::size(kPageTabs);
    size_t at = 0;
    while (at + 1 < count && kPageTabs[at] != shown) {
        ++at;
    }
    return kPageTabs[step == PageStep::next ? (at + 1) % count : (at + count - 1) % count];
}

// The popup menus' entries, each menu's in its order.
inline constexpr MenuEntryForm kMenuEntries[] = {
    {MenuId::菜单_列表选项, MenuEntryId::修改, "修改"},
    {MenuId::菜单_列表选项, MenuEntryId::开始倒计时, "开始倒计时"},
    {MenuId::菜单_列表选项, MenuEntryId::删除, "删除"},
    {MenuId::菜单_列表选项, MenuEntryId::详情, "详情"},
    {MenuId::菜单_列表选项, MenuEntryId::完成, "完成"},
    {MenuId::菜单_当前目标, MenuEntryId::新增目标, "新增目标"},
    {MenuId::菜单_当前目标, MenuEntryId::当前目标_说明, "说明"},
    {MenuId::菜单_当前目标, MenuEntryId::当前目标_退出, "退出"},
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

// The edit window's place when it opens: centred on the primary screen, at its form's size.
constexpr Rect centred(WindowId id, const Rect& screen) {
    const WindowForm& size = window(id);
    return {screen.left + (screen.width - size.width) / 2,
            screen.top + (screen.height - size.height) / 2, size.width, size.height};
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

// Each of the `count` ids stands in exactly one row.
template <typename Row, size_t N, typename IdOf>
constexpr bool each_once(const Row (&rows)[N], int count, IdOf id_of) {
    if (N != static_cast<size_t>(count)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        int seen = 0;
        for (const Row& row : rows) {
            seen += static_cast<int>(id_of(row)) == i ? 1 : 0;
        }
        if (seen != 1) {
            return false;
        }
    }
    return true;
}

// A control sits in its own window or in a group box of that window.
constexpr bool parents_are_group_boxes() {
    for (const ControlForm& row : kControls) {
        if (row.parent && (window_of(*row.parent) != window_of(row.id) ||
                           control(*row.parent).kind != group_box)) {
            return false;
        }
    }
    return true;
}

// A menu's entries stand side by side.
constexpr bool menus_in_runs() {
    size_t total = 0;
    for (MenuId id : {MenuId::菜单_列表选项, MenuId::菜单_当前目标, MenuId::菜单_托盘}) {
        total += menu(id).size();
    }
    return total == std::size(kMenuEntries);
}

// Tab walks the inputs in the order of the form: a backend whose dialog keys follow the order
// of creation walks kEditTabOrder too.
constexpr bool tab_order_follows_the_form() {
    size_t next = 0;
    for (const ControlForm& row : kControls) {
        if (next < std::size(kEditTabOrder) && row.id == kEditTabOrder[next]) {
            ++next;
        } else if (row.parent == ControlId::分组框_增改 && row.kind != transparent_label &&
                   row.kind != label) {
            return false;  // an input of the panel out of the walk's order
        }
    }
    return next == std::size(kEditTabOrder);
}

static_assert(tab_order_follows_the_form(), "the Tab order is the form's order of the inputs");
static_assert(each_once(kControls, kControlCount, [](const ControlForm& row) { return row.id; }) &&
                  parents_are_group_boxes(),
              "every control has one form, inside a group box of its window");
static_assert(each_once(kMenuEntries, kMenuEntryCount,
                        [](const MenuEntryForm& row) { return row.entry; }) &&
                  menus_in_runs(),
              "every menu entry has one form, in one run per menu");

}  // namespace detail

}  // namespace form

}  // namespace velunor
