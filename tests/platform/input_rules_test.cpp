// The rules every toolkit follows, without a display: what the short-integer boxes take and
// show, which button Enter and Esc press, which menu rows show, the faces a form's font may be
// drawn in, where the edit window opens.
#include "platform/input_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/forms.h"
#include "platform/menu_rows.h"

namespace velunor {
namespace {

// Each character is judged alone, as a key press arrives: digits, the minus sign, backspace, the
// code Ctrl+V sends and delete go in.
TEST(ShortIntBox, TakesDigitsMinusAndEditingKeysOnly) {
    for (const char32_t c : {U'0', U'9', U'-', U'\b', U'\x16', U'\x7F'}) {
        EXPECT_TRUE(short_int_box_accepts(c)) << static_cast<int>(c);
    }
    // Full-width digits are refused as typed keys, although a text holding them is rewritten to
    // ASCII digits on leaving (see the last case below).
    for (const char32_t c : {U'a', U'+', U' ', U'.', U'１', U'时', U'\u200B', U'😀'}) {
        EXPECT_FALSE(short_int_box_accepts(c)) << static_cast<int>(c);
    }
    // A text goes in whole or not at all (an input method commits several characters).
    EXPECT_TRUE(short_int_box_accepts(std::u32string_view(U"-12")));
    // The empty text is accepted, so clearing a selection through an input method is not blocked.
    EXPECT_TRUE(short_int_box_accepts(std::u32string_view(U"")));
    // One character outside the set refuses the whole commit, not just that character.
    EXPECT_FALSE(short_int_box_accepts(std::u32string_view(U"12时")));
}

// The shown text is what short_int_box_text makes of the typed text when the box is left, so each
// case pairs raw input with its rewrite.
TEST(ShortIntBox, RewritesItsTextOnLeaving) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Zero in any spelling shows as empty, and leading zeros go. Trailing junk is cut after the
    // leading number, and a doubled minus gives nothing. Values beyond the 16-bit signed range are
    // clamped, so 99999 shows 32767 and -99999 shows -32768.
    const Case cases[] = {
        {"", ""},       {"0", ""},          {"00", ""},           {"-0", ""},
        {"07", "7"},    {"23", "23"},       {"-5", "-5"},         {"12abc", "12"},
        {"abc", ""},    {"99999", "32767"}, {"-99999", "-32768"}, {"--3", ""},
        {"１２", "12"},  // full-width digits, as a paste may bring them
    };
    for (const Case& c : cases) {
        EXPECT_EQ(short_int_box_text(c.typed), c.shown) << c.typed;
    }
}

// The page keys, as in every tabbed window; other keys are left to the control they were
// pressed in (the list's own arrows and page keys).
TEST(PageKeys, CtrlTabAndCtrlPageKeysEverywhereArrowsOnATab) {
    using enum PanelKey;
    using enum ControlId;
    constexpr ControlId list = 列表框_记录;
    constexpr ControlId on_tab = 标签_完成记录;
    // An empty step means the key is not a page key and stays with the focused control.
    const struct {
        PanelKeyPress press;
        std::optional<PageStep> step;
    } cases[] = {
        {{tab, true, false, list}, PageStep::next},
        {{tab, true, true, list}, PageStep::previous},
        {{page_down, true, false, list}, PageStep::next},
        {{page_up, true, false, 标签_当前目标}, PageStep::previous},
        {{right, false, false, on_tab}, PageStep::next},
        {{left, false, false, 标签_当前目标}, PageStep::previous},
        {{tab, true, false, std::nullopt}, PageStep::next},
        // The list keeps its own keys; plain Tab walks the focus.
        {{tab, false, false, list}, std::nullopt},
        {{tab, false, true, on_tab}, std::nullopt},
        {{page_down, false, false, list}, std::nullopt},
        {{page_up, true, true, list}, std::nullopt},
        {{right, false, false, list}, std::nullopt},
        {{left, true, false, on_tab}, std::nullopt},
        {{left, false, false, std::nullopt}, std::nullopt},
    };
    // The failure note prints the key, both modifiers and the focused control, or -1 when nothing
    // has focus.
    for (const auto& c : cases) {
        EXPECT_EQ(page_step_for_key(c.press), c.step)
            << static_cast<int>(c.press.key) << " ctrl " << c.press.ctrl << " shift "
            << c.press.shift << " on " << (c.press.focus ? static_cast<int>(*c.press.focus) : -1);
    }
    // Two pages: both steps lead from either page to the other.
    for (const PageStep step : {PageStep::next, PageStep::previous}) {
        // There are exactly two tabs, so both next and previous lead from each tab to the other.
        EXPECT_EQ(form::page_tab_after(标签_当前目标, step), 标签_完成记录);
        EXPECT_EQ(form::page_tab_after(标签_完成记录, step), 标签_当前目标);
    }
}

// The edit window as the backend sees it: which controls are hidden or disabled.
struct EditWindow {
    std::set<ControlId> hidden;
    // Defaults to empty, so a case can name only the hidden set, as {help} does.
    std::set<ControlId> disabled = {};
    ControlState state() const {
        return {.shown = [this](ControlId id) { return !hidden.contains(id); },
                .enabled = [this](ControlId id) { return !disabled.contains(id); }};
    }
};

TEST(DialogKeys, EnterConfirmsFromTheOneLineInputsOrPressesTheFocusedButtonAndEscGoesBack) {
    using enum ControlId;
    // Hiding these shows the add/modify panel, and hiding `panel` shows the help panel.
    const std::set<ControlId> help{分组框_说明, 标签_说明, 按钮_说明_退出};
    const std::set<ControlId> panel{分组框_增改, 编辑框_项目名, 编辑框_时, 按钮_增改_返回,
                                    按钮_增改_确认};
    struct Case {
        const char* what;
        DialogKey key;
        std::optional<ControlId> focus;
        EditWindow window;
        std::optional<ControlId> pressed;
    };
    // Enter in a one-line input presses the confirm button, while the note and the date box keep
    // Enter. On a button, Enter presses that button unless it is disabled. Esc presses the visible
    // panel's way back, and nothing happens if that button is disabled or both panels are hidden.
    const Case cases[] = {
        {"Enter in the name box", DialogKey::enter, 编辑框_项目名, {help}, 按钮_增改_确认},
        {"Enter in a time box", DialogKey::enter, 编辑框_秒, {help}, 按钮_增改_确认},
        {"Enter in the note", DialogKey::enter, 编辑框_备注, {help}, std::nullopt},
        {"Enter in the date box", DialogKey::enter, 日期框_到期时间, {help}, std::nullopt},
        {"Enter on 返回", DialogKey::enter, 按钮_增改_返回, {help}, 按钮_增改_返回},
        {"Enter on 确 认", DialogKey::enter, 按钮_增改_确认, {help}, 按钮_增改_确认},
        {"Enter on the help panel's button",
         DialogKey::enter,
         按钮_说明_退出,
         {panel},
         按钮_说明_退出},
        {"Enter on a disabled button",
         DialogKey::enter,
         按钮_增改_返回,
         {help, {按钮_增改_返回}},
         std::nullopt},
        {"Enter without focus", DialogKey::enter, std::nullopt, {help}, std::nullopt},
        {"Enter, confirm disabled",
         DialogKey::enter,
         编辑框_项目名,
         {help, {按钮_增改_确认}},
         std::nullopt},
        {"Esc on the add/modify panel", DialogKey::escape, 编辑框_备注, {help, {}}, 按钮_增改_返回},
        {"Esc on the help panel", DialogKey::escape, std::nullopt, {panel, {}}, 按钮_说明_退出},
        {"Esc, way back disabled",
         DialogKey::escape,
         编辑框_项目名,
         {help, {按钮_增改_返回}},
         std::nullopt},
        {"Esc with both panels hidden",
         DialogKey::escape,
         std::nullopt,
         {{分组框_增改, 按钮_增改_返回, 分组框_说明, 按钮_说明_退出}, {}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button_for_key(c.key, c.focus, c.window.state()), c.pressed) << c.what;
    }
}

TEST(MenuRows, AMenuShowsItsVisibleEntriesInItsOrder) {
    MenuRows rows;
    // Collects only the entry ids of the rows shown, so the order checked is the order MenuRows
    // yields.
    const auto entries = [&rows](MenuId menu) {
        std::vector<MenuEntryId> shown;
        for (const MenuEntryForm& row : rows.shown(menu)) {
            shown.push_back(row.entry);
        }
        return shown;
    };
    using enum MenuEntryId;
    EXPECT_EQ(entries(MenuId::菜单_当前目标),
              (std::vector<MenuEntryId>{新增目标, 当前目标_说明, 当前目标_退出}));
    rows.set_visible(当前目标_说明, false);
    rows.set_visible(当前目标_退出, false);
    // 开始倒计时 belongs to 菜单_列表选项: hiding it drops that menu to four rows, and showing it again gives
    // five.
    rows.set_visible(开始倒计时, false);
    EXPECT_EQ(entries(MenuId::菜单_当前目标), (std::vector<MenuEntryId>{新增目标}));
    EXPECT_EQ(entries(MenuId::菜单_列表选项), (std::vector<MenuEntryId>{修改, 删除, 详情, 完成}));
    // Hiding 当前目标_说明 and 当前目标_退出 leaves 说明 and 退出 here, so visibility is kept per entry id, not
    // per text.
    EXPECT_EQ(entries(MenuId::菜单_托盘), (std::vector<MenuEntryId>{说明, 退出}));
    EXPECT_FALSE(rows.visible(开始倒计时));
    rows.set_visible(开始倒计时, true);
    EXPECT_EQ(entries(MenuId::菜单_列表选项).size(), 5U);
    EXPECT_EQ(rows.shown(MenuId::菜单_托盘).front().text, "说明");
}

TEST(Forms, EachNamedFaceComesFirstInItsListOfLookAlikes) {
    struct Case {
        FontFace face;
        std::string_view first;
    };
    for (const Case& c : {Case{FontFace::新宋体, "新宋体"}, Case{FontFace::微软雅黑, "微软雅黑"},
                          Case{FontFace::方正粗黑宋简体, "方正粗黑宋简体"}}) {
        // At least two names are required, so there is a fallback face after the named one.
        ASSERT_GE(form::face_names(c.face).size(), 2U);
        EXPECT_EQ(form::face_names(c.face).front(), c.first);
    }
    // The platform default has no names to ask for, while half_width_space still resolves to some
    // face.
    EXPECT_TRUE(form::face_names(FontFace::platform_default).empty());
    EXPECT_FALSE(form::face_names(FontFace::half_width_space).empty());
}

TEST(Forms, TheEditWindowOpensCentredOnThePrimaryScreen) {
    // The window is 435 by 315. (1920-435)/2 = 742.5 and (1080-315)/2 = 382.5 are rounded down to
    // 742 and 382, and the screen's own left edge is added: 1280 + 742 = 2022.
    EXPECT_EQ(form::centred(WindowId::edit, {0, 0, 1920, 1080}), (Rect{742, 382, 435, 315}));
    // A primary screen right of another one.
    EXPECT_EQ(form::centred(WindowId::edit, {1280, 0, 1920, 1080}), (Rect{2022, 382, 435, 315}));
}

}  // namespace
}  // namespace velunor
