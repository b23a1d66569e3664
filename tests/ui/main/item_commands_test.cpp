/*
 * Tests the main window's item commands and the tray menu on the fake toolkit. Each test fills the
 * lists through the fixture, selects a list-box entry, sets the answers message boxes will get and
 * any script to run while the edit window is modal, then calls a command. It then checks the
 * store, the list-box entries, `state` (countdown position, edit mode and source) and what
 * `data.db` holds. Modal scripts run while the form is open, so checks inside them see the form as
 * the command left it.
 */
#include "ui/main/item_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/datetime.h"
#include "ui/edit/edit_window.h"
#include "ui/main/tray_menu.h"
#include "ui_fixture.h"

namespace velunor::testing {
namespace {

using ItemCommandsTest = UiTest;
using TrayMenuTest = UiTest;

using Strings = std::vector<std::string>;

// With nothing selected, each command must return before doing anything: no message, no modal edit
// window, the list unchanged and no `data.db` written.
TEST_F(ItemCommandsTest, ListCommandsDoNothingWithoutASelectedEntry) {
    fill(ListId::pending, {item("A", day(1))});
    // A table of name and command, so that every command runs under its own trace with the same
    // checks.
    const struct {
        const char* what;
        void (*command)(Context&);
    } commands[] = {{"modify", modify_selected},
                    {"delete", delete_selected},
                    {"complete", complete_selected},
                    {"details", show_details}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        // OK is ready as the answer, so a command that wrongly asked would also go on and change
        // the list, failing the later checks.
        fake.message_answers = {true};
        c.command(ctx);
        EXPECT_TRUE(fake.messages.empty());
        EXPECT_EQ(fake.window(WindowId::edit).modal_opens, 0);
        EXPECT_EQ(names(store.pending_items), Strings{"A"});
        EXPECT_FALSE(saved_file_exists());
    }
}

TEST_F(ItemCommandsTest, DeleteAsksThenRemovesRefillsAndSaves) {
    fill(ListId::pending, {item("A", day(1)), item("买菜", day(2)),
                           item("C", make_datetime(2024, 5, 7, 9, 30, 0), "带袋子")});
    // Index 1 is the second entry, "买菜", so the question must name it and the removal must close
    // the gap between A and C.
    fake.select(1);
    fake.message_answers = {true};
    delete_selected(ctx);

    ASSERT_EQ(fake.messages.size(), 1U);
    EXPECT_EQ(fake.messages[0].text, "是否删除 '买菜' 记录？");
    EXPECT_EQ(fake.messages[0].caption, "删除将无法恢复！");
    EXPECT_EQ(fake.messages[0].buttons, MessageButtons::ok_cancel);
    EXPECT_EQ(names(store.pending_items), (Strings{"A", "C"}));
    EXPECT_EQ(entry_texts(fake), (Strings{"A", "C"}));
    // After the removal, entry 1's value is 2: C's 1-based place, as the store now holds it.
    EXPECT_EQ(fake.list_value(1), 2);
    EXPECT_EQ(names(saved().pending_items), (Strings{"A", "C"}));

    // The second entry is now C.
    fake.select(1);
    // Details on the refilled list must show C, with its date as year, month, day, hour and
    // minute, proving the list box and store indices still match.
    show_details(ctx);
    ASSERT_EQ(fake.messages.size(), 2U);
    EXPECT_EQ(fake.messages[1].text,
              "数据名： 'C' \r\n到期时间：2024年5月7日9时30分\r\n备注：带袋子");
}

TEST_F(ItemCommandsTest, CancelInTheQuestionChangesNothing) {
    const struct {
        const char* what;
        void (*command)(Context&);
    } commands[] = {{"delete", delete_selected}, {"complete", complete_selected}};
    fill(ListId::pending, {item("A", day(1)), item("B", day(2))});
    // Position 2 counts B, the entry being selected, so a wrongly applied delete or complete would
    // also end the countdown.
    state.countdown_position = 2;
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        // Cleared each pass, so the one message counted is this command's own question.
        fake.messages.clear();
        fake.message_answers = {false};
        fake.select(1);
        c.command(ctx);
        EXPECT_EQ(fake.messages.size(), 1U);
        EXPECT_EQ(names(store.pending_items), (Strings{"A", "B"}));
        EXPECT_TRUE(store.completed_items.empty());
        EXPECT_EQ(state.countdown_position, 2);
        EXPECT_FALSE(saved_file_exists());
    }
}

// Deleting the only completed item still saves: `data.db` exists and loads with an empty completed
// list.
TEST_F(ItemCommandsTest, DeletingTheLastItemEmptiesTheList) {
    fill(ListId::completed, {item("X", day(-1))});
    fake.select(0);
    fake.message_answers = {true};
    delete_selected(ctx);
    EXPECT_TRUE(store.completed_items.empty());
    EXPECT_TRUE(fake.list_entries().empty());
    EXPECT_TRUE(saved_file_exists());
    EXPECT_TRUE(saved().completed_items.empty());
}

TEST_F(ItemCommandsTest, CompleteAsksWithTheRecordsNameThenMovesItToTheEndOfTheCompletedList) {
    // The completed list is filled first, so the second fill leaves the pending list shown
    // (`list_mode` 0) when the command runs.
    fill(ListId::completed, {item("X", day(-1))});
    fill(ListId::pending, {item("A", day(1)), item("买菜", day(2), "带袋子")});
    fake.select(1);
    fake.message_answers = {true};
    complete_selected(ctx);

    ASSERT_EQ(fake.messages.size(), 1U);
    EXPECT_EQ(fake.messages[0].text, "是否完成： '买菜' 项目\r\n提醒，完成后将无法返回到未完成！");
    EXPECT_EQ(fake.messages[0].caption, "警告！");
    EXPECT_EQ(fake.messages[0].buttons, MessageButtons::ok_cancel);
    EXPECT_EQ(names(store.pending_items), Strings{"A"});
    ASSERT_EQ(names(store.completed_items), (Strings{"X", "买菜"}));
    // `completed` becomes 1 on the moved record, and its note goes along unchanged.
    EXPECT_EQ(store.completed_items[1].completed, 1);
    EXPECT_EQ(store.completed_items[1].note, "带袋子");
    EXPECT_EQ(entry_texts(fake), Strings{"A"});
    const ItemStore on_disk = saved();
    EXPECT_EQ(names(on_disk.pending_items), Strings{"A"});
    EXPECT_EQ(names(on_disk.completed_items), (Strings{"X", "买菜"}));
}

// The second fill shows the completed list, so complete must return without asking, though index 0
// (X) is selected.
TEST_F(ItemCommandsTest, CompleteDoesNothingWhileTheCompletedListIsShown) {
    fill(ListId::pending, {item("A", day(1))});
    fill(ListId::completed, {item("X", day(-1))});
    fake.select(0);
    fake.message_answers = {true};
    complete_selected(ctx);
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_EQ(names(store.pending_items), Strings{"A"});
    EXPECT_EQ(names(store.completed_items), Strings{"X"});
}

// The countdown stays on its own item: removing a pending item before it moves it up one place,
// removing the item itself ends the countdown, removing one after it changes nothing.
TEST_F(ItemCommandsTest, CountdownFollowsItsItemThroughDeleteAndComplete) {
    // `counted` is a 1-based place in the pending list; `selected` is a 0-based list-box index.
    // For example, "delete before" removes A at index 0, so C moves from place 3 to 2, while
    // "delete after" removes D at index 3 and leaves 3. A value of 0 means no countdown and -1 an
    // ended one; both stay as they are.
    const struct {
        const char* what;
        void (*command)(Context&);
        int32_t counted;
        int selected;  // list box index
        int32_t expected;
    } cases[] = {
        {"delete before", delete_selected, 3, 0, 2},
        {"delete the counted item", delete_selected, 3, 2, -1},
        {"delete after", delete_selected, 3, 3, 3},
        {"complete before", complete_selected, 3, 1, 2},
        {"complete the counted item", complete_selected, 3, 2, -1},
        {"complete after", complete_selected, 3, 3, 3},
        {"no countdown", delete_selected, 0, 0, 0},
        {"an ended countdown", complete_selected, -1, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // `fill` appends, so both lists are cleared to start every case from the same four items.
        store.pending_items.clear();
        store.completed_items.clear();
        fill(ListId::pending,
             {item("A", day(1)), item("B", day(2)), item("C", day(3)), item("D", day(4))});
        state.countdown_position = c.counted;
        // The stop label and the remaining text are set as a running countdown shows them, so a
        // stopped countdown can be seen in the controls.
        fake.set_visible(ControlId::透明标签_停止, c.counted > 0);
        fake.set_text(ControlId::透明标签_差大值, c.counted > 0 ? "剩余:3天" : "");
        fake.select(c.selected);
        fake.message_answers = {true};
        c.command(ctx);

        EXPECT_EQ(store.pending_items.size(), 3U);
        EXPECT_EQ(state.countdown_position, c.expected);
        // With the countdown still running, its 1-based place minus one indexes C among the three
        // items left.
        if (c.expected > 0) {
            EXPECT_EQ(store.pending_items[static_cast<size_t>(c.expected - 1)].name, "C");
        }
        // Stopped as the stop label does it: the label hidden, the remaining text emptied.
        EXPECT_EQ(fake.is_visible(ControlId::透明标签_停止), c.expected > 0);
        EXPECT_EQ(fake.text(ControlId::透明标签_差大值).empty(), c.expected <= 0);
    }
}

TEST_F(ItemCommandsTest, DeletingFromTheCompletedListLeavesTheCountdownAlone) {
    fill(ListId::pending, {item("A", day(1)), item("B", day(2))});
    fill(ListId::completed, {item("X", day(-2)), item("Y", day(-1))});
    // Position 2 counts into the pending list; deleting from the shown completed list, even at its
    // place 2, must leave it and the stop label as they are.
    state.countdown_position = 2;
    // Completed position 2 (the counted place), then 1 (before it).
    for (const int selected : {1, 0}) {
        SCOPED_TRACE(selected);
        fake.select(selected);
        fake.message_answers = {true};
        delete_selected(ctx);
        EXPECT_EQ(state.countdown_position, 2);
        EXPECT_TRUE(fake.is_visible(ControlId::透明标签_停止));
    }
    EXPECT_TRUE(store.completed_items.empty());
    EXPECT_EQ(names(store.pending_items), (Strings{"A", "B"}));
}

// The first case's 9:30 shows hour and minute; at midnight the date ends at the day. A note's own
// line breaks pass through unchanged.
TEST_F(ItemCommandsTest, DetailsShowTheRecordOfTheListShown) {
    const struct {
        const char* what;
        ListId list;
        ItemRecord record;
        const char* text;
    } cases[] = {
        {"pending, empty note", ListId::pending, item("买菜", make_datetime(2024, 5, 4, 9, 30, 0)),
         "数据名： '买菜' \r\n到期时间：2024年5月4日9时30分\r\n备注："},
        {"completed, due at midnight", ListId::completed,
         item("交费", make_datetime(2024, 4, 1, 0, 0, 0), "电费\r\n水费"),
         "数据名： '交费' \r\n到期时间：2024年4月1日\r\n备注：电费\r\n水费"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.pending_items.clear();
        store.completed_items.clear();
        fake.messages.clear();
        // Something else at the same place of the other list.
        fill(c.list == ListId::pending ? ListId::completed : ListId::pending,
             {item("other", day(5), "other")});
        fill(c.list, {c.record});
        fake.select(0);
        show_details(ctx);
        ASSERT_EQ(fake.messages.size(), 1U);
        EXPECT_EQ(fake.messages[0].text, c.text);
        EXPECT_EQ(fake.messages[0].caption, "详情");
        EXPECT_EQ(fake.messages[0].buttons, MessageButtons::ok);
    }
    // Showing details never writes `data.db`.
    EXPECT_FALSE(saved_file_exists());
}

// A message box lays out all of its text before it shows: a long note shows its beginning, up to
// 1,000 characters and 20 lines, and a last line that says how many characters follow and where
// the whole note is. Notes within both bounds show whole.
TEST_F(ItemCommandsTest, DetailsShowTheBeginningOfALongNoteAndHowMuchFollows) {
    const auto repeat = [](const std::string& piece, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    // Builds numbered lines "1" to `count` joined by two-character line breaks; for example,
    // `lines(3)` gives "1\r\n2\r\n3".
    const auto lines = [](size_t count) {
        std::string text;
        for (size_t i = 1; i <= count; ++i) {
            text += (i == 1 ? "" : "\r\n") + std::to_string(i);
        }
        return text;
    };
    // "一" takes three bytes in UTF-8, so 1024 * 1024 / 3 = 349525 of them fill about a megabyte on
    // a single line.
    const std::string megabyte = repeat("一", size_t{1024} * 1024 / 3);
    // Builds the last line shown after a cut, naming how many characters were left out.
    const auto mark = [](size_t left_out) {
        return "\r\n……（以下还有 " + std::to_string(left_out) +
               " 个字符未显示，全文请在“修改”中查看）";
    };
    const struct {
        const char* what;
        std::string note;
        std::string shown;
    } cases[] = {
        {"1,000 characters", repeat("一", 1000), repeat("一", 1000)},
        {"20 lines", lines(20), lines(20)},
        {"1,001 characters", repeat("一", 1001), repeat("一", 1000) + mark(1)},
        {"a megabyte on one line", megabyte,
         repeat("一", 1000) + mark(size_t{1024} * 1024 / 3 - 1000)},
        // Lines 21 to 25 follow, each but the first after its two-character line break.
        {"25 lines", lines(25), lines(20) + mark(2 * 4 + 5 * 2)},
        // A character cut in two is not cut again; a byte that starts none counts as one.
        {"malformed bytes", repeat("\xE4", 1500), repeat("\xE4", 1000) + mark(500)},
        {"a line break at the bound", repeat("一", 999) + "\r\n" + repeat("二", 10),
         repeat("一", 999) + mark(11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.pending_items.clear();
        fake.messages.clear();
        fill(ListId::pending, {item("长", make_datetime(2024, 5, 4, 9, 30, 0), c.note)});
        fake.select(0);
        show_details(ctx);
        ASSERT_EQ(fake.messages.size(), 1U);
        // The name and date lines come first, then the note as cut.
        EXPECT_EQ(fake.messages[0].text,
                  "数据名： '长' \r\n到期时间：2024年5月4日9时30分\r\n备注：" + c.shown);
        // The note itself stays whole.
        EXPECT_EQ(store.pending_items[0].note, c.note);
    }
}

TEST_F(ItemCommandsTest, NewTargetAddsToThePendingListWhileTheCompletedListIsShown) {
    fill(ListId::completed, {item("X", day(-1))});
    // A stale value of 1 that `new_target` must reset to 0 before the form opens.
    state.edit_source = 1;  // left by an earlier modify of a completed item
    fake.message_answers = {true};
    // Runs while the edit window is modal: fills the name and date, then confirms; the OK answer
    // above goes to the confirmation question.
    fake.modal_scripts.push_back([&](FakeToolkit& f) {
        EXPECT_EQ(state.edit_window_mode, kEditModeAdd);
        EXPECT_EQ(state.edit_source, 0);
        f.type(ControlId::编辑框_项目名, "新");
        f.set_date_value(day(1));
        f.click(ControlId::按钮_增改_确认);
    });
    new_target(ctx);

    EXPECT_EQ(fake.window(WindowId::edit).modal_opens, 1);
    EXPECT_EQ(names(store.pending_items), Strings{"新"});
    // The list box keeps showing the completed list, so the new pending item does not appear in
    // it.
    EXPECT_EQ(entry_texts(fake), Strings{"X"});
    EXPECT_EQ(names(saved().pending_items), Strings{"新"});
}

TEST_F(ItemCommandsTest, ModifyOpensTheFormOnTheSelectedRecordOfTheListShown) {
    const struct {
        const char* what;
        ListId list;
        int32_t edit_source;
        bool date_enabled;
    } cases[] = {{"pending", ListId::pending, 0, true}, {"completed", ListId::completed, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.pending_items.clear();
        store.completed_items.clear();
        fill(c.list == ListId::pending ? ListId::completed : ListId::pending, {item("o", day(9))});
        fill(c.list, {item("A", day(1)), item("B", make_datetime(2024, 5, 8, 7, 15, 0), "n")});
        // Set to the opposite value, so the check inside the script proves that modify itself sets
        // the source.
        state.edit_source = 1 - c.edit_source;
        fake.select(1);
        fake.message_answers = {true};
        fake.modal_scripts.push_back([&](FakeToolkit& f) {
            EXPECT_EQ(state.edit_window_mode, kEditModeModify);
            EXPECT_EQ(state.edit_source, c.edit_source);
            // Index 1 in the list box is the record's 1-based place, 2, in the buffer.
            EXPECT_EQ(store.edit_buffer.position, 2);
            EXPECT_EQ(f.text(ControlId::编辑框_项目名), "B");
            // Hour and minute are shown with two digits: 7 becomes "07".
            EXPECT_EQ(f.text(ControlId::编辑框_时), "07");
            EXPECT_EQ(f.text(ControlId::编辑框_分), "15");
            // The date box is enabled only when modifying a pending record.
            EXPECT_EQ(f.date_enabled(), c.date_enabled);
            f.type(ControlId::编辑框_备注, "changed");
            f.click(ControlId::按钮_增改_确认);
        });
        modify_selected(ctx);

        const ItemList& list = store.list(c.list);
        ASSERT_EQ(names(list), (Strings{"A", "B"}));
        EXPECT_EQ(list[1].note, "changed");
        // Only the note was typed, so the due date must come back whole, down to the seconds.
        EXPECT_EQ(datetime_parts(list[1].due), (DateParts{2024, 5, 8, 7, 15, 0}));
        const ItemStore on_disk = saved();
        ASSERT_EQ(names(on_disk.list(c.list)), (Strings{"A", "B"}));
        EXPECT_EQ(on_disk.list(c.list)[1].note, "changed");
    }
}

TEST_F(TrayMenuTest, OnlyARightReleaseOpensTheMenuWithHelpAndExitAtThePointer) {
    // Neither a left release nor a double click may open a menu.
    for (const TrayEvent event : {TrayEvent::left_release, TrayEvent::double_click}) {
        fake.tray(event);
    }
    EXPECT_TRUE(fake.menus.empty());

    fake.pointer = {1700, 1050};
    fake.tray(TrayEvent::context_menu);
    ASSERT_EQ(fake.menus.size(), 1U);
    EXPECT_EQ(fake.menus[0].menu, MenuId::菜单_托盘);
    EXPECT_EQ(fake.menus[0].at, (Point{1700, 1050}));
    // Help and exit are the only entries shown.
    EXPECT_EQ(fake.menus[0].visible_entries,
              (std::vector<MenuEntryId>{MenuEntryId::说明, MenuEntryId::退出}));
}

TEST_F(TrayMenuTest, HelpOpensTheHelpPanelAndLeavesTheEditBufferAlone) {
    // The edit buffer and source are given values that help must not reset.
    store.edit_buffer = item("kept", day(1));
    state.edit_source = 1;
    fake.menu_choices = {MenuEntryId::说明};
    bool help_shown = false;
    fake.modal_scripts.push_back(
        [&](FakeToolkit& f) { help_shown = f.is_visible(ControlId::分组框_说明); });
    fake.tray(TrayEvent::context_menu);
    EXPECT_TRUE(help_shown);
    EXPECT_EQ(state.edit_window_mode, kEditModeHelp);
    EXPECT_EQ(state.edit_source, 1);
    EXPECT_EQ(store.edit_buffer.name, "kept");
}

// The tray icon still answers while the edit window is open. Help then brings the window to the
// front and leaves it as it is: the form keeps its panel and its input, and a confirm still adds.
TEST_F(TrayMenuTest, HelpWhileTheEditWindowIsOpenBringsItForwardAsItIs) {
    fake.message_answers = {true};
    fake.modal_scripts.push_back([&](FakeToolkit& f) {
        f.type(ControlId::编辑框_项目名, "买菜");
        f.set_date_value(day(1));
        // The tray event is sent while the form is modal. The activation count goes from 0 to 1,
        // while the mode, the visible panel and the typed name stay as they were.
        EXPECT_EQ(f.window(WindowId::edit).activations, 0);
        f.menu_choices = {MenuEntryId::说明};
        f.tray(TrayEvent::context_menu);
        EXPECT_EQ(f.menus.size(), 1U);
        EXPECT_EQ(f.window(WindowId::edit).activations, 1);
        EXPECT_EQ(state.edit_window_mode, kEditModeAdd);
        EXPECT_TRUE(f.is_visible(ControlId::分组框_增改));
        EXPECT_FALSE(f.is_visible(ControlId::分组框_说明));
        EXPECT_EQ(f.text(ControlId::编辑框_项目名), "买菜");
        // Confirming after the tray's help still adds the item typed before it.
        f.click(ControlId::按钮_增改_确认);
    });
    new_target(ctx);
    EXPECT_EQ(fake.window(WindowId::edit).modal_opens, 1);
    EXPECT_EQ(names(store.pending_items), Strings{"买菜"});
}

TEST_F(TrayMenuTest, ExitEndsTheProgramWithTheSave) {
    // Creates the main window, so the test can see exit close it.
    fake.create_main_window();
    fill(ListId::pending, {item("A", day(1))});
    fake.menu_choices = {MenuEntryId::退出};
    fake.tray(TrayEvent::context_menu);
    EXPECT_FALSE(fake.window(WindowId::main).open);
    EXPECT_EQ(names(saved().pending_items), Strings{"A"});
}

// Exit while a modify is open and its change was answered with Cancel: the edit window goes,
// the main window goes, and data.db holds the confirmed lists without the unconfirmed change.
TEST_F(TrayMenuTest, ExitWhileTheEditWindowIsOpenDropsItsInputAndSaves) {
    fake.create_main_window();
    fill(ListId::pending, {item("A", day(1)), item("B", day(2))});
    fake.select(0);
    // Answers the modify's confirmation with Cancel, so the typed "A2" is never applied.
    fake.message_answers = {false};
    // Starts true, so a script that never ran also fails the check.
    bool edit_open_after_exit = true;
    fake.modal_scripts.push_back([&](FakeToolkit& f) {
        f.type(ControlId::编辑框_项目名, "A2");
        // The form stays open after the Cancel, so the exit below is sent while the edit window is
        // still modal.
        f.click(ControlId::按钮_增改_确认);  // Cancel: the window stays open
        f.menu_choices = {MenuEntryId::退出};
        f.tray(TrayEvent::context_menu);
        edit_open_after_exit = f.window(WindowId::edit).open;
    });
    modify_selected(ctx);

    EXPECT_FALSE(edit_open_after_exit);
    EXPECT_FALSE(fake.window(WindowId::main).open);
    EXPECT_FALSE(state.edit_window_open);
    EXPECT_EQ(names(store.pending_items), (Strings{"A", "B"}));
    EXPECT_EQ(names(saved().pending_items), (Strings{"A", "B"}));
}

}  // namespace
}  // namespace velunor::testing
