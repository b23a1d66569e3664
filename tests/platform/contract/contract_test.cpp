// The toolkit contract, part one: controls, their texts and values, the boxes' input rules, the
// keyboard in the edit window, the modal edit window and the list box. Each row runs on the
// fake, on Qt and on Win32; a row a backend cannot show is skipped there with the reason.
#include <gtest/gtest.h>

#include "contract_fixture.h"
#include "platform/forms.h"

namespace velunor::testing {
namespace {

#define SKIP_WITHOUT(what)  \
    do {                    \
        skip_without(what); \
        if (IsSkipped()) {  \
            return;         \
        }                   \
    } while (false)

// Texts that go in and must come out unchanged: Chinese, emoji (outside the BMP), empty, a line
// break, and a long one.
std::vector<std::string> sample_texts() {
    std::string long_text;
    for (int i = 0; i < 1500; ++i) {
        long_text += "长文本😀";
    }
    return {"中文：倒计时", "😀 emoji 🎉", "", "a", long_text};
}

TEST_P(ToolkitContract, EveryKindOfControlGivesBackTheTextItWasGiven) {
    // One control of each kind, in each window.
    const ControlId main_controls[] = {ControlId::透明标签_time, ControlId::标签_当前目标};
    const ControlId edit_controls[] = {
        ControlId::分组框_增改, ControlId::标签_说明,   ControlId::编辑框_项目名,
        ControlId::编辑框_时,   ControlId::编辑框_备注, ControlId::按钮_增改_确认,
    };
    const auto round_trip = [this](ControlId id) {
        for (const std::string& text : sample_texts()) {
            SCOPED_TRACE(control_name(id) + " " + text.substr(0, 24));
            std::string back;
            driver().ui([&] {
                tk().set_text(id, text);
                back = tk().text(id);
            });
            EXPECT_EQ(back, text);
        }
    };
    run(0, [&] {
        for (const ControlId id : main_controls) {
            round_trip(id);
        }
        in_edit_window([&] {
            for (const ControlId id : edit_controls) {
                round_trip(id);
            }
            // The note keeps its line breaks as the logic writes them.
            std::string note;
            driver().ui([&] {
                tk().set_text(ControlId::编辑框_备注, "第一行\r\n第二行");
                note = tk().text(ControlId::编辑框_备注);
            });
            EXPECT_EQ(note, "第一行\r\n第二行");
        });
    });
}

TEST_P(ToolkitContract, TheDateBoxGivesBackItsDateAndHiddenTimeOfDay) {
    const DateTime values[] = {make_datetime(2024, 5, 1, 18, 30, 15),
                               make_datetime(2024, 2, 29, 0, 0, 0),
                               make_datetime(1899, 12, 29, 6, 0, 0),  // before day 0
                               make_datetime(9999, 12, 31, 23, 59, 59)};
    run(0, [&] {
        in_edit_window([&] {
            for (const DateTime value : values) {
                SCOPED_TRACE(datetime_to_text(value));
                DateTime back = 0.0;
                driver().ui([&] {
                    tk().set_date_value(value);
                    back = tk().date_value();
                });
                EXPECT_EQ(back, value);
            }
        });
    });
}

TEST_P(ToolkitContract, TheListKeepsItsEntriesAndAnswersOutOfRangeAsNone) {
    const std::vector<std::string> texts = sample_texts();
    run(0, [&] {
        std::vector<std::pair<std::string, int32_t>> back;
        int32_t count = 0;
        driver().ui([&] {
            tk().list_clear();
            int32_t value = -7;
            for (const std::string& text : texts) {
                tk().list_add(text, value);
                value += 1000;
            }
            count = tk().list_count();
            for (int32_t i = -1; i <= count; ++i) {
                back.emplace_back(tk().list_text(i), tk().list_value(i));
            }
        });
        ASSERT_EQ(count, static_cast<int32_t>(texts.size()));
        EXPECT_EQ(back.front(), (std::pair<std::string, int32_t>{"", -1}));
        EXPECT_EQ(back.back(), (std::pair<std::string, int32_t>{"", -1}));
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(back[i + 1].first, texts[i]) << i;
            EXPECT_EQ(back[i + 1].second, -7 + (1000 * static_cast<int32_t>(i))) << i;
        }
    });
}

// The program fills the list again after every change: the entries read back are those of the
// last filling, whatever the one before held, with the event loop run in between or not.
TEST_P(ToolkitContract, TheListFilledAgainHoldsTheNewEntries) {
    using Texts = std::vector<std::string>;
    const Texts before = {"甲", "乙", "丙", "丁", "戊"};
    struct Case {
        const char* what;
        Texts after;
    };
    const Case cases[] = {
        {"the first left", {"乙", "丙", "丁", "戊"}},
        {"one in the middle left", {"甲", "乙", "丁", "戊"}},
        {"the last left", {"甲", "乙", "丙", "丁"}},
        {"two together left", {"甲", "丁", "戊"}},
        {"one added at the end", {"甲", "乙", "丙", "丁", "戊", "己"}},
        {"one put in the middle", {"甲", "乙", "新", "丙", "丁", "戊"}},
        {"one changed", {"甲", "乙", "变", "丁", "戊"}},
        {"the same again", before},
        {"all others", {"子", "丑"}},
        {"texts repeated", {"乙", "乙", "乙", "丁"}},
        {"an empty text", {"甲", "", "丙"}},
        {"none", {}},
    };
    run(0, [&] {
        const auto fill = [this](const Texts& texts) {
            tk().list_clear();
            int32_t value = 1;
            for (const std::string& text : texts) {
                tk().list_add(text, value++);
            }
        };
        // Each text with its value, which is its place counted from 1.
        const auto read = [this] {
            Texts texts;
            for (int32_t i = 0; i < tk().list_count(); ++i) {
                texts.push_back(tk().list_text(i));
                if (tk().list_value(i) != i + 1) {
                    texts.back() += " (value " + std::to_string(tk().list_value(i)) + ")";
                }
            }
            return texts;
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Texts with_loop;
            Texts without_loop;
            driver().ui([&] { fill(before); });
            driver().ui([&] {
                fill(c.after);
                with_loop = read();
            });
            // Twice over before the loop runs: the second filling after the first one's change.
            driver().ui([&] {
                fill(before);
                fill(c.after);
                fill(c.after);
                without_loop = read();
            });
            EXPECT_EQ(with_loop, c.after);
            EXPECT_EQ(without_loop, c.after);
        }
    });
}

TEST_P(ToolkitContract, AClickSelectsAListEntryAndClearingForgetsIt) {
    run(3, [&] {
        int32_t selected = -2;
        driver().ui([&] { selected = tk().list_selected(); });
        EXPECT_EQ(selected, -1);
        driver().click_entry(1);
        driver().ui([&] { selected = tk().list_selected(); });
        EXPECT_EQ(selected, 1);
        // Where a menu for an entry opens: its bottom-left corner on the screen.
        Point corner;
        Rect window;
        driver().ui([&] {
            corner = tk().list_entry_position(1);
            window = tk().window_geometry(WindowId::main);
        });
        // Qt gives the entry's last row of pixels (QRect::bottom), the others the row below it:
        // a difference of one pixel, kept visible here.
        const int below = driver().backend() == "qt" ? 69 : 70;
        EXPECT_EQ(corner, (Point{window.left, window.top + 112 + below}));
        driver().ui([&] {
            tk().list_clear();
            selected = tk().list_selected();
        });
        EXPECT_EQ(selected, -1);
    });
}

TEST_P(ToolkitContract, TheKeyboardMovesTheListSelectionAndAsksForItsMenu) {
    SKIP_WITHOUT(Lack::keyboard);
    run(3, [&] {
        driver().click_entry(0);
        int32_t selected = -2;
        driver().press(Key::down);
        driver().press(Key::down);
        driver().ui([&] { selected = tk().list_selected(); });
        EXPECT_EQ(selected, 2);
        driver().press(Key::up);
        driver().ui([&] { selected = tk().list_selected(); });
        EXPECT_EQ(selected, 1);
        const std::string asked = "context key " + control_name(ControlId::列表框_记录);
        for (const Key key : {Key::menu, Key::shift_f10}) {
            const size_t before = recorder.log().size();
            driver().press(key);
            const std::vector<std::string> log = recorder.log();
            const bool asks =
                std::find(log.begin() + static_cast<long>(before), log.end(), asked) != log.end();
            if (driver().backend() == "win32" && key == Key::menu) {
                // The Menu key posted as messages brings no WM_CONTEXTMENU under Wine, as real
                // input would: a limit of the driver (Shift+F10 is checked).
                continue;
            }
            EXPECT_TRUE(asks) << static_cast<int>(key);
        }
    });
}

TEST_P(ToolkitContract, ThePanelsKeysSwitchPagesAndReachTheTabStrip) {
    SKIP_WITHOUT(Lack::keyboard);
    const ControlId list = ControlId::列表框_记录;
    const ControlId tab = ControlId::标签_当前目标;
    struct Step {
        Key key;
        std::vector<std::string> reported;
        ControlId focus_after;
    };
    // One walk: the page keys from the list, Tab to the tab strip, its keys, and back.
    const Step walk[] = {
        {Key::ctrl_tab, {"page next"}, list},
        {Key::ctrl_shift_tab, {"page previous"}, list},
        {Key::ctrl_page_down, {"page next"}, list},
        {Key::ctrl_page_up, {"page previous"}, list},
        {Key::right, {}, list},  // the arrows switch pages on a tab only
        {Key::tab, {}, tab},
        {Key::right, {"page next"}, tab},
        {Key::left, {"page previous"}, tab},
        {Key::ctrl_shift_tab, {"page previous"}, tab},
        {Key::ctrl_page_down, {"page next"}, tab},
        {Key::menu, {"context key " + control_name(tab)}, tab},
        {Key::shift_f10, {"context key " + control_name(tab)}, tab},
        {Key::shift_tab, {}, list},
        {Key::tab, {}, tab},
        {Key::tab, {}, list},
    };
    run(3, [&] {
        driver().ui([&] {
            // As the logic marks the page shown.
            tk().set_selected(ControlId::标签_当前目标, true);
            tk().set_selected(ControlId::标签_完成记录, false);
        });
        driver().click_entry(0);
        ASSERT_EQ(driver().focused(), list);
        for (size_t i = 0; i < std::size(walk); ++i) {
            const Step& step = walk[i];
            SCOPED_TRACE("step " + std::to_string(i));
            const size_t before = recorder.log().size();
            driver().press(step.key);
            const std::vector<std::string> log = recorder.log();
            std::vector<std::string> reported(log.begin() + static_cast<long>(before), log.end());
            std::erase_if(reported,
                          [](const std::string& line) { return line.starts_with("press "); });
            if (!(driver().backend() == "win32" && step.key == Key::menu)) {
                // The Menu key posted as messages brings no WM_CONTEXTMENU under Wine, as real
                // input would: a limit of the driver (Shift+F10 is checked).
                EXPECT_EQ(reported, step.reported);
            }
            EXPECT_EQ(driver().focused(), std::optional(step.focus_after));
        }
    });
}

TEST_P(ToolkitContract, AShortIntegerBoxTakesDigitsAndMinusAndTidiesUpOnLeaving) {
    SKIP_WITHOUT(Lack::input_rules);
    run(0, [&] {
        in_edit_window([&] {
            std::string shown;
            driver().ui([&] { tk().set_text(ControlId::编辑框_时, ""); });
            driver().focus(ControlId::编辑框_时);
            driver().type("1a2-b.3 时");
            driver().ui([&] { shown = tk().text(ControlId::编辑框_时); });
            EXPECT_EQ(shown, "12-3");

            struct Case {
                const char* there;  // as a paste or the logic put it there
                const char* left;   // once the focus has gone
            };
            const Case cases[] = {
                {"00", ""},           {"0", ""},          {"", ""},       {"12abc", "12"},
                {"-5", "-5"},         {"007", "7"},       {"-", ""},      {"99999", "32767"},
                {"-99999", "-32768"}, {"32767", "32767"}, {"１２", "12"}, {"abc", ""},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.there);
                driver().focus(ControlId::编辑框_时);
                driver().ui([&] { tk().set_text(ControlId::编辑框_时, c.there); });
                driver().press(Key::tab);
                driver().ui([&] { shown = tk().text(ControlId::编辑框_时); });
                EXPECT_EQ(shown, c.left);
            }
        });
    });
}

TEST_P(ToolkitContract, TabWalksTheEditPanelInItsOrderAndShiftTabWalksBack) {
    SKIP_WITHOUT(Lack::keyboard);
    const std::vector<ControlId> order(std::begin(form::kEditTabOrder),
                                       std::end(form::kEditTabOrder));
    run(0, [&] {
        in_edit_window([&] {
            // The window opens with the focus on the first input.
            EXPECT_EQ(driver().focused(), order.front());
            std::vector<std::optional<ControlId>> walked{driver().focused()};
            for (size_t i = 1; i < order.size(); ++i) {
                driver().press(Key::tab);
                walked.push_back(driver().focused());
            }
            std::vector<std::optional<ControlId>> back{driver().focused()};
            for (size_t i = 1; i < order.size(); ++i) {
                driver().press(Key::shift_tab);
                back.push_back(driver().focused());
            }
            // The note box, a multi-line input, passes Tab and Shift+Tab on as the others do.
            const std::vector<std::optional<ControlId>> forwards(order.begin(), order.end());
            const std::vector<std::optional<ControlId>> backwards(order.rbegin(), order.rend());
            EXPECT_EQ(walked, forwards);
            EXPECT_EQ(back, backwards);
        });
    });
}

TEST_P(ToolkitContract, EnterAndEscInTheEditWindowPressItsButtons) {
    SKIP_WITHOUT(Lack::keyboard);
    struct Case {
        ControlId focus;
        Key key;
        bool hide_add_panel;
        std::optional<ControlId> pressed;
    };
    const Case cases[] = {
        {ControlId::编辑框_项目名, Key::enter, false, form::kEditConfirmButton},
        {ControlId::编辑框_分, Key::enter, false, form::kEditConfirmButton},
        {ControlId::编辑框_备注, Key::enter, false, std::nullopt},  // a new line instead
        // Enter on a button presses that button.
        {ControlId::按钮_增改_返回, Key::enter, false, ControlId::按钮_增改_返回},
        {ControlId::按钮_增改_确认, Key::enter, false, ControlId::按钮_增改_确认},
        {ControlId::编辑框_项目名, Key::escape, false, ControlId::按钮_增改_返回},
        // The note box, a multi-line input, leaves Esc to the window as the others do.
        {ControlId::编辑框_备注, Key::escape, false, ControlId::按钮_增改_返回},
        // The help panel alone: Esc presses its way out.
        {ControlId::按钮_说明_退出, Key::escape, true, ControlId::按钮_说明_退出},
    };
    run(0, [&] {
        in_edit_window([&] {
            for (const Case& c : cases) {
                SCOPED_TRACE(control_name(c.focus) + " key " +
                             std::to_string(static_cast<int>(c.key)));
                driver().ui([&] { tk().set_visible(ControlId::分组框_增改, !c.hide_add_panel); });
                driver().focus(c.focus);
                const size_t before = recorder.log().size();
                driver().press(c.key);
                const std::vector<std::string> log = recorder.log();
                const std::vector<std::string> after(log.begin() + static_cast<long>(before),
                                                     log.end());
                if (c.pressed) {
                    EXPECT_EQ(after, std::vector<std::string>{"click " + control_name(*c.pressed)});
                } else {
                    EXPECT_TRUE(after.empty()) << after.front();
                }
            }
        });
    });
}

TEST_P(ToolkitContract, TheEditWindowIsModalAndEndsWithWhatItsButtonsDecide) {
    // The logic reads the boxes when a button is clicked, then closes the window: open_modal
    // returns only once it has gone, and each opening starts from the form.
    std::vector<std::string> read;
    recorder.clicked = [&](ControlId button) {
        read.push_back(tk().text(ControlId::编辑框_项目名) + "|" + tk().text(ControlId::编辑框_时));
        if (button == ControlId::按钮_增改_确认 || button == ControlId::按钮_增改_返回) {
            tk().destroy_window(WindowId::edit);
        }
    };
    run(0, [&] {
        for (const ControlId button : {ControlId::按钮_增改_确认, ControlId::按钮_增改_返回}) {
            in_edit_window([&] {
                std::string name_box;
                std::string hour_box;
                driver().ui([&] {
                    name_box = tk().text(ControlId::编辑框_项目名);
                    hour_box = tk().text(ControlId::编辑框_时);
                    tk().set_text(ControlId::编辑框_项目名, "考试😀");
                    tk().set_text(ControlId::编辑框_时, "9");
                });
                EXPECT_EQ(name_box, "");
                EXPECT_EQ(hour_box, "00");
                driver().click(button);
            });
        }
    });
    EXPECT_EQ(read, (std::vector<std::string>{"考试😀|9", "考试😀|9"}));
    // Qt reports the press on a button before its click; Win32 and the fake report presses on
    // the controls the window draws only. The table leaves presses out here.
    std::vector<std::string> log = recorder.log();
    std::erase_if(log, [](const std::string& line) { return line.starts_with("press "); });
    const std::vector<std::string> expected = {"created main",
                                               "created edit",
                                               "click " + control_name(ControlId::按钮_增改_确认),
                                               "destroying edit",
                                               "modal returned",
                                               "created edit",
                                               "click " + control_name(ControlId::按钮_增改_返回),
                                               "destroying edit",
                                               "modal returned",
                                               "destroying main"};
    EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace velunor::testing
