/*
 * Checks the clock area through tick, start_countdown, stop_countdown and show_clock, driven by
 * the fixture's settable clock and fake toolkit. Each test sets the clock and the pending items,
 * sets or starts a countdown position, calls tick, and reads the labels back from the fake's texts
 * and text log. The countdown position counts the pending items from 1, -1 means no countdown, and
 * the stop label is shown only while one runs. Expiry and stopping leave the time and name texts
 * standing until the next tick shows the clock again.
 */
#include "countdown/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "countdown_fixture.h"

namespace velunor {
namespace {

using Display = CountdownFixture;

// Time fields are padded to two digits while the date's month and day are not, as the
// first-of-January row shows.
TEST_F(Display, ClockShowsTwoDigitTimeAndPlainDate) {
    struct Case {
        DateParts at;
        const char* time;
        const char* date;
    };
    const Case cases[] = {
        {{2024, 5, 3, 9, 5, 7}, "09:05:07", "2024年5月3日"},
        {{2025, 1, 1, 0, 0, 0}, "00:00:00", "2025年1月1日"},
        {{2024, 12, 31, 23, 59, 59}, "23:59:59", "2024年12月31日"},
    };
    for (const auto& c : cases) {
        clock.set(c.at.year, c.at.month, c.at.day, c.at.hour, c.at.minute, c.at.second);
        // Clearing the log before each tick lets the count below see only this tick's writes: the
        // time label and the date label, once each.
        ui.text_log.clear();
        tick(ctx);
        EXPECT_EQ(text(ControlId::透明标签_time), c.time);
        EXPECT_EQ(text(ControlId::透明标签_日期), c.date);
        // The clock writes nothing else.
        EXPECT_EQ(ui.text_log.size(), 2U);
    }
}

TEST_F(Display, CountdownShowsNameWholeDaysAndTimeLeft) {
    struct Case {
        int64_t seconds;
        const char* left;
        const char* time;
    };
    // The rows count a year as 31104000 s (360 days) and a month as 2592000 s (30 days). For
    // 36561906: minus one year leaves 5457906, minus two months 273906, minus three days 14706,
    // which is 4 h 5 min 6 s. Under a day only the prefix is shown.
    const Case cases[] = {
        {36561906, "剩余:1年2月3天", "04:05:06"},
        {90000, "剩余:1天", "01:00:00"},
        {86400, "剩余:1天", "00:00:00"},
        {2592000, "剩余:1月", "00:00:00"},
        {31104000, "剩余:1年", "00:00:00"},
        {3599, "剩余:", "00:59:59"},
        {1, "剩余:", "00:00:01"},
        // 2^31 seconds and more: the true years.
        {2147483648, "剩余:69年15天", "03:14:08"},
        {3000000000, "剩余:96年5月12天", "05:20:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Cleared so that the one item is always at position 1.
        store.pending_items.clear();
        add_item("期末考试", c.seconds);
        count_down(1);
        tick(ctx);
        // While counting down, the date label carries the item's name.
        EXPECT_EQ(text(ControlId::透明标签_日期), "期末考试");
        EXPECT_EQ(text(ControlId::透明标签_差大值), c.left);
        EXPECT_EQ(text(ControlId::透明标签_time), c.time);
        EXPECT_EQ(state.countdown_position, 1);
        EXPECT_TRUE(stop_shown());
    }
}

// A name of a megabyte: the label gets its first code points only, cut between whole
// characters, at every tick; the record keeps the whole name.
TEST_F(Display, CountdownHandsTheLabelOnlyTheStartOfALongName) {
    // Each of these characters is three bytes in UTF-8, so the name passes a megabyte and ends
    // with one different character.
    std::string name;
    while (name.size() < 1024 * 1024) {
        name += "长名字";
    }
    name += "尾";
    add_item(name, 3600);
    count_down(1);
    // Two ticks check that the name is cut again at every tick, not only at the first.
    for (int second = 0; second < 2; ++second) {
        tick(ctx);
        const std::string shown = text(ControlId::透明标签_日期);
        // Every character shown is three bytes, so the byte length is the code point limit times
        // three.
        EXPECT_EQ(shown.size(), kShownNameCodePoints * 3);
        EXPECT_TRUE(name.starts_with(shown));
        EXPECT_TRUE(is_valid_utf8(shown));
        clock.advance(1);
    }
    EXPECT_EQ(store.pending_items[0].name, name);
    // One second has passed of the 3600 s, so 3599 s remain.
    EXPECT_EQ(text(ControlId::透明标签_time), "00:59:59");
}

#if !defined(_WIN32)
// The time left is the true time: a daylight-saving switch before the due time adds or takes
// away its hour, before the switch as after it. Due 04:00 on Berlin's switch days.
TEST_F(Display, TheTimeLeftCountsADaylightSavingSwitch) {
    // Sets the zone for this test only; every other test keeps the fixture's UTC.
    const test::ScopedEnv berlin("TZ", "Europe/Berlin");
    struct Case {
        const char* what;
        DateTime now;
        DateTime due;
        const char* time;
    };
    // Berlin skips 02:00 to 03:00 on 31 March 2024 and repeats 02:00 to 03:00 on 27 October 2024:
    // from 01:00 to 04:00 is 2 h in spring and 4 h in autumn. A due time of 02:30 does not exist
    // and counts as 03:00, one hour after 01:00.
    const Case cases[] = {
        {"spring forward: one hour fewer", make_datetime(2024, 3, 31, 1, 0, 0),
         make_datetime(2024, 3, 31, 4, 0, 0), "02:00:00"},
        {"spring forward, the day before", make_datetime(2024, 3, 30, 4, 0, 0),
         make_datetime(2024, 3, 31, 4, 0, 0), "23:00:00"},
        {"after spring forward", make_datetime(2024, 3, 31, 3, 0, 0),
         make_datetime(2024, 3, 31, 4, 0, 0), "01:00:00"},
        {"due inside the skipped hour: its end", make_datetime(2024, 3, 31, 1, 0, 0),
         make_datetime(2024, 3, 31, 2, 30, 0), "01:00:00"},
        {"fall back: one hour more", make_datetime(2024, 10, 27, 1, 0, 0),
         make_datetime(2024, 10, 27, 4, 0, 0), "04:00:00"},
        {"no switch between", make_datetime(2024, 10, 27, 3, 0, 0),
         make_datetime(2024, 10, 27, 4, 0, 0), "01:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This overload takes a DateTime, so the due time can be set directly rather than as
        // seconds from now.
        clock.set(c.now);
        store.pending_items.clear();
        ItemRecord record;
        record.name = "早班";
        record.due = c.due;
        store.pending_items.push_back(record);
        relist();
        count_down(1);
        tick(ctx);
        EXPECT_EQ(text(ControlId::透明标签_time), c.time);
        // Every row is under a day, so nothing follows the prefix.
        EXPECT_EQ(text(ControlId::透明标签_差大值), "剩余:");
    }
}
#endif

TEST_F(Display, CountdownExpiresSilentlyAndTheNextTickShowsTheClock) {
    add_item("交报告", 1);
    count_down(1);
    state.list_mode = 1;  // the completed list is shown: the countdown goes on regardless
    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_time), "00:00:01");

    // No time is left now: the tick ends the countdown but writes neither the time nor the name,
    // and no message box is shown.
    clock.advance(1);
    tick(ctx);
    EXPECT_EQ(state.countdown_position, -1);
    EXPECT_FALSE(stop_shown());
    EXPECT_EQ(text(ControlId::透明标签_差大值), "");
    EXPECT_EQ(text(ControlId::透明标签_time), "00:00:01");
    EXPECT_EQ(text(ControlId::透明标签_日期), "交报告");
    EXPECT_TRUE(ui.messages.empty());

    // The clock returns on the tick after expiry: 09:05:07 plus two seconds.
    clock.advance(1);
    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_time), "09:05:09");
    EXPECT_EQ(text(ControlId::透明标签_日期), "2024年5月3日");
    EXPECT_EQ(text(ControlId::透明标签_差大值), "");
}

// select takes a list index from 0, so selecting 1 starts the countdown at position 2, the second
// item; the queued answer accepts the question.
TEST_F(Display, StartAsksThenCountsDownToTheSelectedEntry) {
    add_item("甲", 3600);
    add_item("乙", 7200);
    ui.select(1);
    ui.message_answers = {true};
    start_countdown(ctx);

    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_EQ(ui.messages[0].text, "是否开始倒计时： '乙'  ?");
    EXPECT_EQ(ui.messages[0].caption, "提醒");
    EXPECT_EQ(ui.messages[0].buttons, MessageButtons::ok_cancel);
    EXPECT_EQ(state.countdown_position, 2);
    EXPECT_TRUE(stop_shown());
    // Only the state and the stop label change at once; the texts follow at the next tick.
    EXPECT_TRUE(ui.text_log.empty());

    // A running countdown is replaced after the same question.
    ui.select(0);
    ui.message_answers = {true};
    start_countdown(ctx);
    // The second message shows that the question is asked again before a running countdown is
    // replaced.
    EXPECT_EQ(ui.messages.size(), 2U);
    EXPECT_EQ(state.countdown_position, 1);
    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_日期), "甲");
    // The clock has not moved, so the first item still has its full hour.
    EXPECT_EQ(text(ControlId::透明标签_time), "01:00:00");
}

TEST_F(Display, StartChangesNothingWithoutSelectionOnTheCompletedListOrOnCancel) {
    struct Case {
        const char* what;
        int32_t selected;
        int32_t list_mode;
        size_t questions;
    };
    // With no selection and on the completed list no question is asked; a cancelled question is
    // counted but changes nothing.
    const Case cases[] = {
        {"nothing selected", -1, 0, 0},
        {"completed list shown", 0, 1, 0},
        {"cancelled", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.pending_items.clear();
        add_item("甲", 3600);
        // Cleared so that each case counts only its own questions.
        ui.messages.clear();
        ui.select(c.selected);
        state.list_mode = c.list_mode;
        // Starting from 0, neither a valid position nor -1, makes any write to the position
        // visible.
        state.countdown_position = 0;
        ui.message_answers = {false};
        start_countdown(ctx);
        EXPECT_EQ(ui.messages.size(), c.questions);
        EXPECT_EQ(state.countdown_position, 0);
        EXPECT_FALSE(stop_shown());
        EXPECT_TRUE(ui.text_log.empty());
    }
}

TEST_F(Display, CountdownOnAPastItemExpiresAtTheFirstTick) {
    // The clock texts written here are what stays in the time label once the past countdown has
    // ended.
    show_clock(ctx);
    add_item("已过期", -600);
    ui.select(0);
    ui.message_answers = {true};
    start_countdown(ctx);
    EXPECT_TRUE(stop_shown());

    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_日期), "已过期");
    EXPECT_EQ(text(ControlId::透明标签_time), "09:05:07");  // still the clock's last text
    EXPECT_EQ(text(ControlId::透明标签_差大值), "");
    EXPECT_EQ(state.countdown_position, -1);
    EXPECT_FALSE(stop_shown());

    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_日期), "2024年5月3日");
}

TEST_F(Display, StopLeavesNoCountdownTextBehind) {
    // 90000 s is one day and one hour.
    add_item("甲", 90000);
    count_down(1);
    tick(ctx);
    ASSERT_EQ(text(ControlId::透明标签_差大值), "剩余:1天");

    // Stopping clears the remaining text at once and hides the stop label.
    stop_countdown(ctx);
    EXPECT_EQ(state.countdown_position, -1);
    EXPECT_FALSE(stop_shown());
    EXPECT_EQ(text(ControlId::透明标签_差大值), "");
    // The time and the name stay until the next tick.
    EXPECT_EQ(text(ControlId::透明标签_time), "01:00:00");
    EXPECT_EQ(text(ControlId::透明标签_日期), "甲");

    // Cleared so the check below sees only the next tick's writes.
    ui.text_log.clear();
    clock.advance(1);
    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_time), "09:05:08");
    EXPECT_EQ(text(ControlId::透明标签_日期), "2024年5月3日");
    EXPECT_TRUE(std::none_of(ui.text_log.begin(), ui.text_log.end(), [](const auto& write) {
        return write.first == ControlId::透明标签_差大值;
    }));
}

TEST_F(Display, PositionFollowsTheListAndPastItsEndEndsTheCountdown) {
    add_item("甲", 3600);
    add_item("乙", 7200);
    add_item("丙", 10800);
    count_down(2);
    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_日期), "乙");

    // An item before it goes: the position now addresses the next one.
    store.pending_items.erase(store.pending_items.begin());
    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_日期), "丙");
    EXPECT_EQ(text(ControlId::透明标签_time), "03:00:00");

    // The counted-down item was the last one and goes: ended as at expiry.
    store.pending_items.pop_back();
    tick(ctx);
    EXPECT_EQ(state.countdown_position, -1);
    EXPECT_FALSE(stop_shown());
    EXPECT_EQ(text(ControlId::透明标签_差大值), "");
    EXPECT_EQ(text(ControlId::透明标签_日期), "丙");

    tick(ctx);
    EXPECT_EQ(text(ControlId::透明标签_日期), "2024年5月3日");
}

}  // namespace
}  // namespace velunor
