// The main window's list view, tabs, popup menus, set-up and tear-down, against the fake toolkit.
#include "ui/main/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "countdown/display.h"
#include "program_fixture.h"
#include "store/data_file.h"
#include "ui/main/tray_icon.h"

namespace velunor {
namespace {

using ::testing::ElementsAre;
using velunor::testing::FakeToolkit;
using velunor::testing::ListEntry;

namespace fs = std::filesystem;

// Drives the main window through the fake toolkit and checks what lands on its controls, windows,
// menus and data file. Each test owns a Panel whose store, state and fake are wired to the
// window's event handling. Items pushed in by add appear in the list only after refresh_item_list
// runs or a tab is pressed. Menu choices, message answers and modal scripts are queued on the fake
// before the press that opens the menu or dialog, and the fake consumes them while that press is
// handled. Set-up is create_main_window, which loads the saved lists from dir and starts the
// ticker; tear-down is on_window_destroying for the main window.
ItemRecord item(const std::string& name) {
    ItemRecord r;
    r.name = name;
    // Every item gets the same due time, which the tear-down test expects back unchanged after a
    // save and reload.
    r.due = make_datetime(2030, 5, 1, 14, 30, 0);
    // The note carries the name, so a reloaded note can be matched to its item (the tear-down test
    // expects "备注 生日").
    r.note = "备注 " + name;
    return r;
}

// Keeps only each entry's text, in list order, so ElementsAre can compare the shown names
// directly.
std::vector<std::string> names(const std::vector<ListEntry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        out.push_back(e.text);
    }
    return out;
}

// The main window with its routing, on the fake toolkit, with items put in by hand.
struct Panel : velunor::testing::Program {
    // Starts the Program with a fixed datetime, so no expectation depends on when the tests run.
    Panel() : Program(make_datetime(2024, 5, 1, 14, 30, 0)) {}

    void add(ListId list, const std::string& name) {
        ItemRecord r = item(name);
        // The completed flag follows the list, so an item added to ListId::completed looks like
        // one that was finished.
        r.completed = list == ListId::completed ? 1 : 0;
        // Goes straight into the store without touching the fake: the list box shows nothing new
        // until the next refill.
        store.list(list).push_back(r);
    }
    void add_many(ListId list, int count) {
        for (int i = 1; i <= count; ++i) {
            // Names run 项目1 to 项目N, counting from 1, which the later ElementsAre checks rely on.
            add(list, "项目" + std::to_string(i));
        }
    }
    int window_height() const { return fake.window(WindowId::main).geometry.height; }
    const velunor::testing::FakeControl& list_box() const {
        return fake.control(ControlId::列表框_记录);
    }
};

// Each TEST_F gets its own Panel through this class, so no store, state or fake carries over
// between tests.
class MainWindowTest : public ::testing::Test, public Panel {};

// ---- refresh_item_list -----------------------------------------------------------------------

TEST_F(MainWindowTest, ListBoxAndWindowHeightFollowTheEntryCount) {
    struct Case {
        int entries;
        int list_height;
        bool list_visible;
        int window_height;
    };
    // Ten or more entries get a fixed 325 pixels, less than nine entries get; the scroll bar
    // reaches the rest.
    const Case cases[] = {
        {0, 0, false, 112},  {1, 60, true, 172},   {2, 95, true, 207},
        {9, 340, true, 452}, {10, 325, true, 437}, {25, 325, true, 437},
    };
    // Up to nine entries the list is 25 + 35 pixels per entry: 1 gives 60, 2 gives 95, 9 gives
    // 340. The window is the 112-pixel header plus the list, so 9 entries give 452 and zero
    // entries hide the list and leave 112.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        // Clearing first makes each case count only its own entries, not those left from the case
        // before.
        store.pending_items.clear();
        add_many(ListId::pending, c.entries);
        // A window moved to the corner keeps its place and width; only its height changes.
        fake.set_window_geometry(WindowId::main, {1620, 0, 300, 999});

        refresh_item_list(ctx);

        EXPECT_EQ(fake.list_count(), c.entries);
        // The list box sits right under the 112-pixel header and always spans the window's
        // 300-pixel width.
        EXPECT_EQ(list_box().geometry, (Rect{0, 112, 300, c.list_height}));
        EXPECT_EQ(list_box().visible, c.list_visible);
        EXPECT_EQ(fake.window(WindowId::main).geometry, (Rect{1620, 0, 300, c.window_height}));
    }
}

TEST_F(MainWindowTest, EntriesShowNamesInOrderWithTheirPositions) {
    add(ListId::pending, "考试");
    add(ListId::pending, "");  // an empty name still gives a selectable entry
    add(ListId::pending, "生日");
    add(ListId::completed, "旧事");

    refresh_item_list(ctx);

    ASSERT_EQ(fake.list_entries().size(), 3u);
    EXPECT_EQ(fake.list_entries()[0].text, "考试");
    EXPECT_EQ(fake.list_entries()[1].text, "");
    EXPECT_EQ(fake.list_entries()[2].text, "生日");
    // Each entry's value is its 1-based position in the shown list, not its index.
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(fake.list_value(k), k + 1);
    }
}

TEST_F(MainWindowTest, AListModeOtherThanZeroOrOneShowsNothing) {
    add_many(ListId::pending, 3);
    add_many(ListId::completed, 3);
    // Only 0 (pending) and 1 (completed) select a list; with 2 the list is emptied and hidden, as
    // with zero entries.
    state.list_mode = 2;

    refresh_item_list(ctx);

    EXPECT_EQ(fake.list_count(), 0);
    EXPECT_FALSE(list_box().visible);
    EXPECT_EQ(window_height(), 112);
}

TEST_F(MainWindowTest, AHiddenListBoxShowsAgainWhenEntriesCome) {
    // With nothing in the store the list is hidden, as in the zero-entry case above.
    refresh_item_list(ctx);
    ASSERT_FALSE(list_box().visible);

    add(ListId::pending, "新的");
    refresh_item_list(ctx);

    EXPECT_TRUE(list_box().visible);
    // 60 is the height for one entry: 25 + 35.
    EXPECT_EQ(list_box().geometry.height, 60);
}

// ---- tabs --------------------------------------------------------------------------------------

TEST_F(MainWindowTest, TabsSwitchTheListAndMarkTheShownTab) {
    add_many(ListId::pending, 2);
    add(ListId::completed, "甲");
    add(ListId::completed, "乙");
    add(ListId::completed, "丙");
    refresh_item_list(ctx);

    // The completed list has three entries, so the window grows by 25 + 35 × 3 = 130.
    fake.press(ControlId::标签_完成记录);
    EXPECT_EQ(state.list_mode, 1);
    EXPECT_THAT(names(fake.list_entries()), ElementsAre("甲", "乙", "丙"));
    EXPECT_EQ(window_height(), 112 + 130);
    EXPECT_EQ(fake.control(ControlId::标签_完成记录).text_colour, kWhite);
    EXPECT_EQ(fake.control(ControlId::标签_当前目标).text_colour, kBlack);
    // The tab that is not shown gets black text on a flat grey gradient; the shown tab's text
    // turns white.
    EXPECT_EQ(fake.control(ControlId::标签_当前目标).gradient,
              (std::array<Rgb, 3>{kGrey, kGrey, kGrey}));

    fake.press(ControlId::标签_当前目标);
    EXPECT_EQ(state.list_mode, 0);
    EXPECT_THAT(names(fake.list_entries()), ElementsAre("项目1", "项目2"));
    EXPECT_EQ(window_height(), 112 + 95);
    EXPECT_EQ(fake.control(ControlId::标签_当前目标).text_colour, kWhite);
    EXPECT_EQ(fake.control(ControlId::标签_完成记录).text_colour, kBlack);
    EXPECT_EQ(fake.control(ControlId::标签_完成记录).gradient,
              (std::array<Rgb, 3>{kGrey, kGrey, kGrey}));
}

TEST_F(MainWindowTest, TabsDoNotTouchTheCountdown) {
    add_many(ListId::pending, 2);
    // A countdown on the second pending item must survive switching away from its list and back.
    state.countdown_position = 2;

    fake.press(ControlId::标签_完成记录);
    fake.press(ControlId::标签_当前目标);

    EXPECT_EQ(state.countdown_position, 2);
}

// ---- popup menus -------------------------------------------------------------------------------

TEST_F(MainWindowTest, ListMenuOffersCountdownAndCompleteOnlyForPendingItems) {
    add_many(ListId::pending, 2);
    add_many(ListId::completed, 2);
    // A menu opened by a right press appears at this pointer position, not at the entry.
    fake.pointer = {1700, 300};

    // Pending, completed, then pending again: the hidden entries come back.
    const struct {
        ControlId tab;
        std::vector<MenuEntryId> entries;
    } cases[] = {
        {ControlId::标签_当前目标,
         {MenuEntryId::修改, MenuEntryId::开始倒计时, MenuEntryId::删除, MenuEntryId::详情,
          MenuEntryId::完成}},
        {ControlId::标签_完成记录, {MenuEntryId::修改, MenuEntryId::删除, MenuEntryId::详情}},
        {ControlId::标签_当前目标,
         {MenuEntryId::修改, MenuEntryId::开始倒计时, MenuEntryId::删除, MenuEntryId::详情,
          MenuEntryId::完成}},
    };
    for (const auto& c : cases) {
        fake.menus.clear();
        // The tab press refills the list and drops any selection, so the entry must be selected
        // after it, not before.
        fake.press(c.tab);
        fake.select(1);
        fake.press(ControlId::列表框_记录, MouseButton::right);

        ASSERT_EQ(fake.menus.size(), 1u);
        EXPECT_EQ(fake.menus[0].menu, MenuId::菜单_列表选项);
        EXPECT_EQ(fake.menus[0].at, (Point{1700, 300}));
        EXPECT_EQ(fake.menus[0].visible_entries, c.entries);
    }
}

TEST_F(MainWindowTest, ListMenuNeedsASelection) {
    add_many(ListId::pending, 3);
    refresh_item_list(ctx);

    // Nothing is selected yet, so no menu may open.
    fake.press(ControlId::列表框_记录, MouseButton::right);
    EXPECT_TRUE(fake.menus.empty());

    // A press on the tab already shown refills the list, which drops the selection: the next
    // right click opens nothing either.
    fake.select(2);
    fake.press(ControlId::标签_当前目标);
    EXPECT_EQ(fake.list_selected(), -1);
    EXPECT_EQ(fake.list_count(), 3);
    fake.press(ControlId::列表框_记录, MouseButton::right);
    EXPECT_TRUE(fake.menus.empty());
}

TEST_F(MainWindowTest, EveryRefillClearsTheSelection) {
    add_many(ListId::pending, 3);
    refresh_item_list(ctx);
    fake.select(1);

    refresh_item_list(ctx);

    EXPECT_EQ(fake.list_selected(), -1);
}

TEST_F(MainWindowTest, TabMenuOpensOnEitherTabWithoutChangingTheList) {
    // With a tray icon shown the tab menu carries only 新增目标 (see the tray test below).
    fake.tray_shown(true);
    add_many(ListId::pending, 2);
    add_many(ListId::completed, 1);
    fake.press(ControlId::标签_完成记录);
    // A selection on the completed list that the tab menu must leave in place, as the checks in
    // the loop show.
    fake.select(0);
    fake.pointer = {1650, 95};

    for (ControlId tab : {ControlId::标签_当前目标, ControlId::标签_完成记录}) {
        fake.menus.clear();
        fake.press(tab, MouseButton::right);

        ASSERT_EQ(fake.menus.size(), 1u);
        EXPECT_EQ(fake.menus[0].menu, MenuId::菜单_当前目标);
        EXPECT_EQ(fake.menus[0].at, (Point{1650, 95}));
        EXPECT_THAT(fake.menus[0].visible_entries, ElementsAre(MenuEntryId::新增目标));
        EXPECT_EQ(state.list_mode, 1);
        EXPECT_EQ(fake.list_count(), 1);
        EXPECT_EQ(fake.list_selected(), 0);
    }
}

TEST_F(MainWindowTest, RightPressOnOtherControlsOpensNoMenu) {
    add_many(ListId::pending, 1);
    refresh_item_list(ctx);
    fake.select(0);

    for (ControlId c : {ControlId::透明标签_time, ControlId::透明标签_日期,
                        ControlId::透明标签_差大值, ControlId::透明标签_停止}) {
        fake.press(c, MouseButton::right);
    }
    // A left press on the list box opens no menu either.
    fake.press(ControlId::列表框_记录, MouseButton::left);

    EXPECT_TRUE(fake.menus.empty());
    EXPECT_EQ(state.list_mode, 0);
}

// While no tray icon is shown, the tab menu carries the tray menu's two entries after
// "新增目标"; they go as soon as an icon shows and come back when its notification area goes.
// The tray menu itself never changes.
TEST_F(MainWindowTest, TabMenuOffersHelpAndExitWhileNoTrayIconIsShown) {
    const std::vector<MenuEntryId> with_tray_entries{
        MenuEntryId::新增目标, MenuEntryId::当前目标_说明, MenuEntryId::当前目标_退出};
    const std::vector<MenuEntryId> alone{MenuEntryId::新增目标};
    const struct {
        const char* step;
        std::function<void(FakeToolkit&)> act;
        std::vector<MenuEntryId> tab_menu;
    } steps[] = {
        {"set-up, no icon yet", [](FakeToolkit& f) { f.create_main_window(); }, with_tray_entries},
        {"the icon shows", [](FakeToolkit& f) { f.tray_shown(true); }, alone},
        {"its area goes", [](FakeToolkit& f) { f.tray_shown(false); }, with_tray_entries},
        {"a new area takes it", [](FakeToolkit& f) { f.tray_shown(true); }, alone},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // After each step the tab menu and the tray menu are both opened: menus[0] is the tab's,
        // menus[1] the tray's.
        s.act(fake);
        fake.menus.clear();
        fake.press(ControlId::标签_当前目标, MouseButton::right);
        fake.tray(TrayEvent::context_menu);
        ASSERT_EQ(fake.menus.size(), 2u);
        EXPECT_EQ(fake.menus[0].visible_entries, s.tab_menu);
        EXPECT_THAT(fake.menus[1].visible_entries,
                    ElementsAre(MenuEntryId::说明, MenuEntryId::退出));
    }
}

TEST_F(MainWindowTest, TabMenuHelpAndExitDoWhatTheTrayMenusDo) {
    fake.create_main_window();
    add(ListId::pending, "甲");

    bool help_shown = false;
    // The script runs while the modal is open, so it records whether the help group box is visible
    // at that moment.
    fake.modal_scripts.push_back(
        [&](FakeToolkit& f) { help_shown = f.is_visible(ControlId::分组框_说明); });
    fake.menu_choices = {MenuEntryId::当前目标_说明};
    fake.press(ControlId::标签_完成记录, MouseButton::right);
    EXPECT_TRUE(help_shown);
    EXPECT_EQ(state.edit_window_mode, kEditModeHelp);
    EXPECT_TRUE(fake.window(WindowId::main).open);

    // Exit closes the main window and saves: reloading dir afterwards finds the one pending item.
    fake.menu_choices = {MenuEntryId::当前目标_退出};
    fake.press(ControlId::标签_当前目标, MouseButton::right);
    EXPECT_FALSE(fake.window(WindowId::main).open);
    ItemStore on_disk;
    load_items(on_disk, dir.path());
    ASSERT_EQ(on_disk.pending_items.size(), 1u);
    EXPECT_EQ(on_disk.pending_items[0].name, "甲");
}

// The Menu key (or Shift+F10) on the list opens the list menu at the selected entry, not at the
// pointer; without a selection, or on a control without a menu, it opens nothing (a tab's is
// below).
TEST_F(MainWindowTest, TheContextKeyOpensTheListMenuAtTheSelectedEntry) {
    fake.create_main_window();
    add_many(ListId::pending, 3);
    refresh_item_list(ctx);
    fake.pointer = {5, 5};

    // Without a selection the key opens nothing, and 透明标签_time has no menu at all.
    fake.context_key(ControlId::列表框_记录);
    fake.context_key(ControlId::透明标签_time);
    EXPECT_TRUE(fake.menus.empty());

    fake.select(1);
    fake.context_key(ControlId::列表框_记录);
    ASSERT_EQ(fake.menus.size(), 1u);
    EXPECT_EQ(fake.menus[0].menu, MenuId::菜单_列表选项);
    // The keyboard-opened menu sits at the selected entry, so it cannot coincide with the pointer
    // at {5, 5}.
    EXPECT_EQ(fake.menus[0].at, fake.list_entry_position(1));
    EXPECT_NE(fake.menus[0].at, fake.pointer);
    // Five entries is the full menu for a pending item, as in the pointer test above.
    EXPECT_EQ(fake.menus[0].visible_entries.size(), 5u);
    EXPECT_EQ(fake.menus[0].opening, MenuOpening::keyboard);
    // A right press afterwards still opens at the pointer and is marked as a pointer opening.
    fake.press(ControlId::列表框_记录, MouseButton::right);
    ASSERT_EQ(fake.menus.size(), 2u);
    EXPECT_EQ(fake.menus[1].opening, MenuOpening::pointer);
}

// A keyboard user reaches the other page and the tab menu: the page keys switch pages from the
// list or a tab, and the Menu key on a tab opens the tab menu at that tab.
TEST_F(MainWindowTest, PageKeysSwitchPagesAndTheContextKeyOnATabOpensItsMenu) {
    fake.create_main_window();
    add_many(ListId::pending, 2);
    refresh_item_list(ctx);
    const struct {
        PanelKeyPress press;
        int32_t mode_after;
    } cases[] = {
        {{PanelKey::tab, true, false, ControlId::列表框_记录}, kListCompleted},
        {{PanelKey::tab, true, true, ControlId::列表框_记录}, kListPending},
        {{PanelKey::page_up, true, false, ControlId::列表框_记录}, kListCompleted},
        {{PanelKey::page_down, true, false, ControlId::标签_完成记录}, kListPending},
        {{PanelKey::right, false, false, ControlId::标签_当前目标}, kListCompleted},
        {{PanelKey::left, false, false, ControlId::标签_完成记录}, kListPending},
        {{PanelKey::right, false, false, ControlId::列表框_记录}, kListPending},
    };
    // The cases run in order, each starting from the page the one before left: Tab from the list
    // goes to completed, the same key with its second flag set goes back, Page Up and Page Down
    // switch from the list or a tab, Left and Right switch only from a tab, and Right on the list
    // box changes nothing.
    for (const auto& c : cases) {
        fake.panel_key(c.press);
        EXPECT_EQ(state.list_mode, c.mode_after) << static_cast<int>(c.press.key);
        const bool pending = c.mode_after == kListPending;
        EXPECT_EQ(fake.control(ControlId::标签_当前目标).selected, pending);
        EXPECT_EQ(fake.control(ControlId::标签_完成记录).selected, !pending);
        // No completed items were added, so the completed page shows zero entries.
        EXPECT_EQ(fake.list_entries().size(), pending ? 2u : 0u);
    }

    fake.pointer = {5, 5};
    fake.context_key(ControlId::标签_完成记录);
    ASSERT_EQ(fake.menus.size(), 1u);
    EXPECT_EQ(fake.menus[0].menu, MenuId::菜单_当前目标);
    const Rect panel = fake.window_geometry(WindowId::main);
    const Rect tab = fake.geometry(ControlId::标签_完成记录);
    // The tab menu opens at the tab's bottom-left corner in screen coordinates: the panel's origin
    // plus the tab's left and its bottom edge.
    EXPECT_EQ(fake.menus[0].at, (Point{panel.left + tab.left, panel.top + tab.top + tab.height}));
    EXPECT_EQ(fake.menus[0].opening, MenuOpening::keyboard);
}

// A screen reader hears the list by the name of the list it shows, and the shown list's tab as
// the selected one.
TEST_F(MainWindowTest, TheListIsNamedAfterTheShownListAndItsTabIsSelected) {
    fake.create_main_window();
    const struct {
        ControlId press;
        const char* list_name;
        bool pending_selected;
    } cases[] = {
        {ControlId::标签_完成记录, "已完成记录", false},
        {ControlId::标签_当前目标, "当前目标", true},
    };
    // Right after set-up the pending list is shown, before any tab is pressed.
    EXPECT_EQ(list_box().accessible_name, "当前目标");
    EXPECT_TRUE(fake.control(ControlId::标签_当前目标).selected);
    for (const auto& c : cases) {
        fake.press(c.press);
        EXPECT_EQ(list_box().accessible_name, c.list_name);
        EXPECT_EQ(fake.control(ControlId::标签_当前目标).selected, c.pending_selected);
        EXPECT_EQ(fake.control(ControlId::标签_完成记录).selected, !c.pending_selected);
    }
}

// ---- routing to the commands ------------------------------------------------------------------

// Each menu entry, chosen the way a user chooses it, runs its own command: the second of three
// pending items is selected and every question is answered with OK.
TEST_F(MainWindowTest, MenuEntriesRunTheirCommands) {
    struct Case {
        MenuEntryId entry;
        std::function<void(Panel&)> check;
    };
    const Case cases[] = {
        {MenuEntryId::修改,
         [](Panel& t) {
             EXPECT_EQ(t.fake.window(WindowId::edit).modal_opens, 1);
             EXPECT_EQ(t.state.edit_window_mode, 1);
             EXPECT_EQ(t.store.edit_buffer.name, "乙");
         }},
        {MenuEntryId::开始倒计时,
         [](Panel& t) {
             // The countdown position is the 1-based position of the selected entry, index 1, as
             // with the list values above.
             EXPECT_EQ(t.state.countdown_position, 2);
             EXPECT_TRUE(t.fake.is_visible(ControlId::透明标签_停止));
         }},
        {MenuEntryId::删除,
         [](Panel& t) { EXPECT_THAT(names(t.fake.list_entries()), ElementsAre("甲", "丙")); }},
        {MenuEntryId::详情,
         [](Panel& t) {
             ASSERT_EQ(t.fake.messages.size(), 1u);
             EXPECT_THAT(t.fake.messages[0].text, ::testing::HasSubstr("乙"));
             EXPECT_EQ(t.store.pending_items.size(), 3u);
         }},
        {MenuEntryId::完成,
         [](Panel& t) {
             ASSERT_EQ(t.store.completed_items.size(), 1u);
             EXPECT_EQ(t.store.completed_items[0].name, "乙");
         }},
    };
    // Each case builds its own Panel, so every command runs on the same three untouched items
    // rather than on what the previous command left.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.entry));
        Panel t;
        t.fake.create_main_window();
        for (const char* name : {"甲", "乙", "丙"}) {
            t.add(ListId::pending, name);
        }
        refresh_item_list(t.ctx);
        t.fake.select(1);
        // Two OK answers cover any confirmation a command asks for; unused answers are simply left
        // over.
        t.fake.message_answers = {true, true};
        t.fake.menu_choices = {c.entry};

        t.fake.press(ControlId::列表框_记录, MouseButton::right);

        c.check(t);
    }
}

TEST_F(MainWindowTest, TabMenuAddsAndTheStopLabelEndsTheCountdown) {
    fake.create_main_window();
    fake.menu_choices = {MenuEntryId::新增目标};
    fake.press(ControlId::标签_完成记录, MouseButton::right);
    EXPECT_EQ(fake.window(WindowId::edit).modal_opens, 1);
    // Adding opens the edit window in mode 0; modifying opens it in mode 1, as the command test
    // above checks.
    EXPECT_EQ(state.edit_window_mode, 0);

    add(ListId::pending, "甲");
    refresh_item_list(ctx);
    fake.select(0);
    // One OK answer for the question that starting the countdown asks.
    fake.message_answers = {true};
    fake.menu_choices = {MenuEntryId::开始倒计时};
    fake.press(ControlId::列表框_记录, MouseButton::right);
    ASSERT_EQ(state.countdown_position, 1);

    fake.press(ControlId::透明标签_停止);
    // Stopping leaves the position at zero or below; only "no countdown on an item" is required
    // here.
    EXPECT_LE(state.countdown_position, 0);
    EXPECT_FALSE(fake.is_visible(ControlId::透明标签_停止));
}

// A list entry gets the start of a long name, cut between whole characters; a name that fits is
// listed whole, and the stored names stay whole.
TEST_F(MainWindowTest, ListEntriesGetTheStartOfALongName) {
    std::string long_name(1024 * 1024, 'x');
    // The three bytes replaced from index kShownNameCodePoints - 1 become "名", a single three-byte
    // code point, so the name keeps its length and the first kShownNameCodePoints + 2 bytes hold
    // exactly kShownNameCodePoints code points.
    long_name.replace(kShownNameCodePoints - 1, 3, "名");
    add(ListId::pending, long_name);
    add(ListId::pending, std::string(kShownNameCodePoints, 'y'));
    refresh_item_list(ctx);

    ASSERT_EQ(fake.list_entries().size(), 2U);
    // The entry is cut by code points, not bytes: the multi-byte character at the end is kept
    // whole.
    EXPECT_EQ(fake.list_entries()[0].text, long_name.substr(0, kShownNameCodePoints + 2));
    EXPECT_EQ(fake.list_entries()[1].text, std::string(kShownNameCodePoints, 'y'));
    EXPECT_EQ(store.pending_items[0].name, long_name);
}

// ---- set-up ------------------------------------------------------------------------------------

TEST_F(MainWindowTest, SetupFinishesTheWindowBeforeItIsShown) {
    {
        // The scope drops saved after writing, so the store can only be filled by set-up loading
        // the file from dir.
        ItemStore saved;
        append_item(saved, ListId::pending, item("考试"));
        append_item(saved, ListId::pending, item("生日"));
        append_item(saved, ListId::completed, item("旧事"));
        ASSERT_TRUE(save_items(saved, dir.path()));
    }

    // The fake counts the window as shown once the created handler has returned: everything
    // below is in place by then.
    fake.create_main_window();

    const auto& main = fake.window(WindowId::main);
    EXPECT_EQ(main.caption, "Velunorv0.7");
    EXPECT_EQ(main.background, kColourKey);
    EXPECT_EQ(list_box().background, kColourKey);
    // Two pending entries: 112 + 95, placed at the top-right corner 1620 = 1920 - 300.
    EXPECT_EQ(main.geometry, (Rect{1620, 0, 300, 112 + 95}));

    EXPECT_EQ(fake.text(ControlId::透明标签_差大值), "");
    EXPECT_FALSE(fake.is_visible(ControlId::透明标签_停止));
    EXPECT_EQ(fake.control(ControlId::标签_当前目标).text_colour, kWhite);
    EXPECT_EQ(fake.control(ControlId::标签_完成记录).text_colour, kBlack);
    EXPECT_EQ(fake.control(ControlId::标签_完成记录).gradient,
              (std::array<Rgb, 3>{kGrey, kGrey, kGrey}));

    EXPECT_EQ(state.list_mode, 0);
    EXPECT_THAT(names(fake.list_entries()), ElementsAre("考试", "生日"));
    EXPECT_EQ(fake.list_selected(), -1);
    // The completed item is loaded into the store even though only the pending list is shown.
    ASSERT_EQ(store.completed_items.size(), 1u);

    // The clock was written during set-up, and the ticker runs.
    EXPECT_NE(fake.text(ControlId::透明标签_time), "透明标签");
    EXPECT_NE(fake.text(ControlId::透明标签_日期), "透明标签");
    EXPECT_EQ(state.ticker_running.load(), 1);
}

TEST_F(MainWindowTest, SetupPlacesTheWindowAtTheTopRightOfThePrimaryScreen) {
    for (int width : {1920, 1366, 300}) {
        FakeToolkit screen;
        screen.screen_width = width;
        // Each width gets its own fake and handlers sharing the fixture's store, state, clock and
        // dir, so every set-up starts on a fresh screen.
        Context c{screen, store, state, clock, dir.path()};
        Ticker t{c};
        MainWindowEvents e{c, t};
        screen.set_event_handler(&e);

        screen.create_main_window();

        EXPECT_EQ(screen.window(WindowId::main).geometry.left, width - 300) << width;
        EXPECT_EQ(screen.window(WindowId::main).geometry.top, 0) << width;
        // Set-up starts the ticker, so it is stopped and joined before t and screen go out of
        // scope at the end of each iteration.
        t.stop_and_join();
    }
}

// The panel follows the primary screen: a new size, a new primary screen somewhere else on the
// desktop (left of, right of or below another one). It keeps its size and its list.
TEST_F(MainWindowTest, AScreenChangeMovesThePanelToThePrimaryScreensCorner) {
    add_many(ListId::pending, 2);
    // The primary screen starts at x = 1280, so the first placement is 1280 + 1920 - 300.
    fake.screen_left = 1280;
    fake.screen_top = 0;
    fake.create_main_window();
    EXPECT_EQ(fake.window(WindowId::main).geometry, (Rect{1280 + 1620, 0, 300, 112 + 95}));

    struct Case {
        Rect screen;
        int left;
        int top;
    };
    // The left is the screen's left plus its width minus 300, the top is the screen's top: 1920 +
    // 1366 - 300 = 2986, -1280 + 1280 - 300 = -300, and a screen at y 1080 puts the panel at y
    // 1080.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, 980, 0},        {{0, 0, 3840, 2160}, 3540, 0},
        {{1920, 0, 1366, 768}, 2986, 0},     {{-1280, 0, 1280, 1024}, -300, 0},
        {{0, 1080, 1920, 1080}, 1620, 1080}, {{-1024, -768, 1024, 768}, -300, -768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen.left << "," << c.screen.top << " "
                                          << c.screen.width << "x" << c.screen.height);
        fake.screen_left = c.screen.left;
        fake.screen_top = c.screen.top;
        fake.screen_width = c.screen.width;
        fake.screen_height = c.screen.height;
        fake.screen_changed();
        EXPECT_EQ(fake.window(WindowId::main).geometry, (Rect{c.left, c.top, 300, 112 + 95}));
    }
    // The moves leave the list and the shown page as they were.
    EXPECT_THAT(names(fake.list_entries()), ElementsAre("项目1", "项目2"));
    EXPECT_EQ(state.list_mode, 0);
}

// A screen change while the edit window is open moves the panel and leaves the form alone.
TEST_F(MainWindowTest, AScreenChangeWithTheEditWindowOpenMovesOnlyThePanel) {
    fake.create_main_window();
    Rect panel_during;
    bool edit_open_after = false;
    // This script runs while the edit window is modal, so the screen change happens with the form
    // open and partly filled in.
    fake.modal_scripts.emplace_back([&](FakeToolkit& t) {
        t.type(ControlId::编辑框_项目名, "考试");
        const Rect form = t.window(WindowId::edit).geometry;
        t.screen_width = 1280;
        t.screen_changed();
        panel_during = t.window(WindowId::main).geometry;
        edit_open_after = t.window(WindowId::edit).open;
        EXPECT_EQ(t.window(WindowId::edit).geometry, form);
        EXPECT_EQ(t.text(ControlId::编辑框_项目名), "考试");
    });
    fake.menu_choices.emplace_back(MenuEntryId::新增目标);
    fake.press(ControlId::标签_当前目标, MouseButton::right);

    // 980 is the new 1280-pixel width minus the panel's 300 pixels.
    EXPECT_EQ(panel_during.left, 980);
    EXPECT_TRUE(edit_open_after);
}

TEST_F(MainWindowTest, SetupMakesTheWindowColourKeyedAndPartlyOpaque) {
    fake.create_main_window();

    // The window's transparency must be set during set-up, so a missing value fails here before
    // its fields are read.
    const auto& t = fake.window(WindowId::main).transparency;
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->alpha, 150);
    EXPECT_TRUE(t->use_alpha);
    // The list box background is also kColourKey, so the key colour covers both the window and the
    // list.
    EXPECT_EQ(t->key, kColourKey);
    EXPECT_TRUE(t->use_key);
    EXPECT_FALSE(t->click_through);
}

// The tray icon, and the program's icon that every window carries for the taskbars: the same
// image.
TEST_F(MainWindowTest, SetupCreatesTheTrayIconAndGivesTheWindowsTheProgramsIcon) {
    fake.create_main_window();

    EXPECT_TRUE(fake.tray_created);
    EXPECT_EQ(fake.tray_tip, "Kobu");
    // 4286 bytes: a 22-byte header and directory entry followed by the 4264-byte image checked in
    // the test below.
    EXPECT_EQ(fake.tray_icon.size(), 4286u);
    EXPECT_TRUE(std::equal(fake.tray_icon.begin(), fake.tray_icon.end(), kTrayIconIco.begin()));
    EXPECT_EQ(fake.program_icon, fake.tray_icon);
}

// The icon must be a file the platform's ICO reader accepts: one 32 x 32 image of 32 bits per
// pixel with a real alpha channel.
TEST(TrayIcon, IsOneThirtyTwoBitIcoImage) {
    const auto& ico = kTrayIconIco;
    // ICO fields are little-endian: the low byte comes first.
    auto u16 = [&](size_t at) { return ico[at] | (ico[at + 1] << 8); };
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16);
    };

    EXPECT_EQ(u16(0), 0);  // reserved
    EXPECT_EQ(u16(2), 1);  // icon
    EXPECT_EQ(u16(4), 1);  // one image
    EXPECT_EQ(ico[6], 32);
    EXPECT_EQ(ico[7], 32);
    EXPECT_EQ(u16(12), 32);           // bits per pixel
    // 4264 = 40-byte header + 32 × 32 × 4 colour bytes (4096) + 32 mask rows of 4 bytes (128).
    EXPECT_EQ(u32(14), 4286u - 22u);  // image size
    EXPECT_EQ(u32(18), 22u);          // image offset
    EXPECT_EQ(u32(22), 40u);          // BITMAPINFOHEADER
    EXPECT_EQ(u32(26), 32u);          // width
    EXPECT_EQ(u32(30), 64u);          // height: colour rows plus mask rows
    EXPECT_EQ(u16(36), 32);           // bits per pixel
    EXPECT_EQ(u32(38), 0u);           // no compression

    int transparent = 0;
    int opaque = 0;
    // Pixel data starts at 62 = 22 + 40; each pixel takes 4 bytes and its alpha is the last of
    // them.
    for (size_t p = 0; p < size_t{32} * 32; ++p) {
        const unsigned alpha = ico[62 + p * 4 + 3];
        transparent += alpha == 0 ? 1 : 0;
        opaque += alpha == 255 ? 1 : 0;
    }
    // Both fully transparent and fully opaque pixels must occur, so the alpha channel is neither
    // all 0 nor all 255.
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaque, 0);
}

// ---- tear-down ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, TeardownStopsTheTickerAndSavesBothLists) {
    fake.create_main_window();
    ASSERT_EQ(state.ticker_running.load(), 1);
    add(ListId::pending, "考试");
    add(ListId::pending, "生日");
    add(ListId::completed, "旧事");
    state.countdown_position = 1;

    // Called directly on the handlers, as the toolkit would when the main window is being
    // destroyed.
    events.on_window_destroying(WindowId::main);

    EXPECT_EQ(state.ticker_running.load(), 0);
    ItemStore reloaded;
    load_items(reloaded, dir.path());
    ASSERT_EQ(reloaded.pending_items.size(), 2u);
    EXPECT_EQ(reloaded.pending_items[0].name, "考试");
    EXPECT_EQ(reloaded.pending_items[1].name, "生日");
    EXPECT_EQ(reloaded.pending_items[1].note, "备注 生日");
    EXPECT_EQ(reloaded.pending_items[1].due, make_datetime(2030, 5, 1, 14, 30, 0));
    ASSERT_EQ(reloaded.completed_items.size(), 1u);
    EXPECT_EQ(reloaded.completed_items[0].name, "旧事");
}

TEST_F(MainWindowTest, TeardownWritesTheFileEvenWithoutChanges) {
    fake.create_main_window();
    // Set-up alone writes no data file when none existed.
    ASSERT_FALSE(fs::exists(dir.path() / "data.db"));

    events.on_window_destroying(WindowId::main);

    EXPECT_TRUE(fs::exists(dir.path() / "data.db"));
}

TEST_F(MainWindowTest, ClosingTheEditWindowLeavesTheMainWindowAlone) {
    fake.create_main_window();

    events.on_window_destroying(WindowId::edit);

    EXPECT_EQ(state.ticker_running.load(), 1);
    // Destroying the edit window neither stops the ticker nor writes the file.
    EXPECT_FALSE(fs::exists(dir.path() / "data.db"));
}

}  // namespace
}  // namespace velunor
