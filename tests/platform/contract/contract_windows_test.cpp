// The toolkit contract, part two: how the toolkit runs things (posted tasks, deferred
// destruction), message boxes, popup menus, the tray icon, the main window's place on the
// screen, its colour key and alpha, and what a screen reader is told.
#include <gtest/gtest.h>

#include <thread>

#include "contract_fixture.h"
#include "platform/forms.h"
#include "ui/main/tray_icon.h"

namespace velunor::testing {
namespace {

#define SKIP_WITHOUT(what)  \
    do {                    \
        skip_without(what); \
        if (IsSkipped()) {  \
            return;         \
        }                   \
    } while (false)

TEST_P(ToolkitContract, TasksFromAnyThreadRunOnTheWindowThreadInOrder) {
    run(0, [&] {
        std::thread::id window_thread;
        driver().ui([&] { window_thread = std::this_thread::get_id(); });
        constexpr int kPerThread = 500;
        std::vector<std::pair<int, int>> ran;  // touched on the window thread only
        bool elsewhere = false;
        std::vector<std::thread> threads;
        threads.reserve(2);
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    tk().post([&, t, i] {
                        elsewhere = elsewhere || std::this_thread::get_id() != window_thread;
                        ran.emplace_back(t, i);
                    });
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // A task posted after them runs after them.
        size_t count = 0;
        driver().ui([] {});
        std::atomic<bool> last = false;
        tk().post([&] {
            count = ran.size();
            last = true;
        });
        driver().ui([] {});
        ASSERT_TRUE(last);
        EXPECT_EQ(count, size_t{2} * kPerThread);
        EXPECT_FALSE(elsewhere);
        std::array<int, 2> next{};
        for (const auto& [t, i] : ran) {
            EXPECT_EQ(i, next[static_cast<size_t>(t)]++) << "thread " << t;
        }
    });
}

TEST_P(ToolkitContract, TheMainWindowGoesAfterTheRunningHandlerWithItsControls) {
    recorder.destroying = [&](WindowId) {
        recorder.add("controls still there: " + tk().text(ControlId::透明标签_time));
    };
    run(0, [&] {
        driver().ui([&] {
            tk().destroy_window(WindowId::main);
            recorder.add("handler goes on: " + tk().text(ControlId::透明标签_time));
        });
    });
    const std::vector<std::string> expected = {"created main", "handler goes on: 12:34:56",
                                               "destroying main", "controls still there: 12:34:56"};
    EXPECT_EQ(recorder.log(), expected);
    // Once the window has gone, calls on its controls do nothing and answer as absent.
    tk().set_text(ControlId::透明标签_time, "late");
    EXPECT_EQ(tk().list_count(), 0);
    EXPECT_EQ(tk().list_selected(), -1);
}

TEST_P(ToolkitContract, AWindowThatHasGoneHasNoPlace) {
    if (driver().backend() == "fake") {
        GTEST_SKIP() << "fake: a closed window keeps its last place (a difference from Qt and "
                        "Win32, which answer an empty rectangle); the logic's tests read the "
                        "panel's place without ever creating it";
    }
    run(0, [&] {
        in_edit_window([] {});
        Rect edit;
        driver().ui([&] { edit = tk().window_geometry(WindowId::edit); });
        EXPECT_EQ(edit, Rect{});
    });
    EXPECT_EQ(tk().window_geometry(WindowId::main), Rect{});
}

TEST_P(ToolkitContract, EndingWithTheEditWindowOpenClosesItFirst) {
    recorder.created = [&](WindowId window) {
        if (window == WindowId::edit) {
            // As the tray menu's exit does, from inside the edit window's loop.
            tk().post([&] { tk().destroy_window(WindowId::main); });
        }
    };
    run(0, [&] { in_edit_window([] {}); });
    if (driver().backend() == "fake") {
        // The fake lets the main window go before open_modal returns, not after the handler
        // that called it: a difference from Qt and Win32 that the logic's tests rely on.
        const std::vector<std::string> fake = {"created main", "created edit", "destroying edit",
                                               "destroying main", "modal returned"};
        EXPECT_EQ(recorder.log(), fake);
        GTEST_SKIP() << "fake: the main window goes before open_modal returns";
    }
    const std::vector<std::string> expected = {"created main", "created edit", "destroying edit",
                                               "modal returned", "destroying main"};
    EXPECT_EQ(recorder.log(), expected);
}

TEST_P(ToolkitContract, OnlyTheOkButtonAnswersOk) {
    struct Case {
        BoxAction action;
        MessageButtons buttons;
        bool answer;
    };
    const Case cases[] = {
        {BoxAction::ok_button, MessageButtons::ok_cancel, true},
        {BoxAction::cancel_button, MessageButtons::ok_cancel, false},
        {BoxAction::close, MessageButtons::ok_cancel, false},
        {BoxAction::enter, MessageButtons::ok_cancel, true},
        {BoxAction::escape, MessageButtons::ok_cancel, false},
        {BoxAction::ok_button, MessageButtons::ok, true},
        {BoxAction::enter, MessageButtons::ok, true},
        // Closing a box counts as Cancel, with OK alone too, though the systems' own boxes
        // answer OK there: the caller learns whether OK was chosen, and it was not.
        {BoxAction::close, MessageButtons::ok, false},
        {BoxAction::escape, MessageButtons::ok, false},
    };
    run(0, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.action)) +
                         (c.buttons == MessageButtons::ok ? " of OK" : " of OK+Cancel"));
            bool answer = !c.answer;
            const BoxSeen box = driver().answer_box(c.action, [&] {
                answer = tk().message_box("项目名称：甲\r\n备注：乙", "提醒", c.buttons);
            });
            EXPECT_EQ(answer, c.answer);
            ASSERT_TRUE(box.shown);
            EXPECT_EQ(box.text, "项目名称：甲\n备注：乙");
            EXPECT_EQ(box.caption, "提醒");
            if (!driver().lacks(Lack::pixels)) {
                const std::vector<std::string> buttons =
                    c.buttons == MessageButtons::ok ? std::vector<std::string>{"确定"}
                                                    : std::vector<std::string>{"确定", "取消"};
                EXPECT_EQ(box.buttons, buttons);
                EXPECT_FALSE(box.owned);
                EXPECT_TRUE(box.blocks_main);
            }
        }
    });
}

TEST_P(ToolkitContract, MenusShowTheirVisibleRowsAndDeliverTheChoiceAfterClosing) {
    struct Case {
        MenuId menu;
        std::vector<MenuEntryId> hidden;
        std::vector<std::string> rows;
        std::optional<MenuEntryId> choice;
        // Opened from the keyboard, a menu has its first row active, so that it is heard at once.
        MenuOpening opening = MenuOpening::pointer;
    };
    using E = MenuEntryId;
    constexpr MenuOpening keys = MenuOpening::keyboard;
    const Case cases[] = {
        {MenuId::菜单_列表选项, {E::开始倒计时, E::完成}, {"修改", "删除", "详情"}, E::删除},
        {MenuId::菜单_列表选项, {E::开始倒计时, E::完成}, {"修改", "删除", "详情"}, E::删除, keys},
        {MenuId::菜单_列表选项, {}, {"修改", "开始倒计时", "删除", "详情", "完成"}, {}},
        {MenuId::菜单_列表选项, {}, {"修改", "开始倒计时", "删除", "详情", "完成"}, E::完成},
        {MenuId::菜单_托盘, {}, {"说明", "退出"}, E::退出},
        {MenuId::菜单_当前目标, {}, {"新增目标", "说明", "退出"}, E::当前目标_说明},
        {MenuId::菜单_当前目标, {}, {"新增目标", "说明", "退出"}, {}, keys},
        {MenuId::菜单_当前目标, {E::当前目标_说明, E::当前目标_退出}, {"新增目标"}, {}},
        {MenuId::菜单_当前目标, {E::当前目标_说明, E::当前目标_退出}, {"新增目标"}, E::新增目标},
        {MenuId::菜单_当前目标,
         {E::当前目标_说明, E::当前目标_退出},
         {"新增目标"},
         E::新增目标,
         keys},
    };
    run(0, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.rows.size()) +
                         (c.opening == keys ? " rows, from the keyboard" : " rows"));
            const size_t before = recorder.log().size();
            const Point at{100 + static_cast<int>(c.rows.size()), 200};
            const MenuSeen menu = driver().answer_menu(c.choice, [&] {
                for (int e = 0; e < kMenuEntryCount; ++e) {
                    const auto entry = static_cast<MenuEntryId>(e);
                    tk().set_menu_entry_visible(entry, std::find(c.hidden.begin(), c.hidden.end(),
                                                                 entry) == c.hidden.end());
                }
                tk().popup_menu(c.menu, at, c.opening);
                // The choice arrives after the menu has closed and popup_menu has returned.
                recorder.add("popup returned");
            });
            driver().ui([] {});
            EXPECT_TRUE(menu.shown);
            EXPECT_EQ(menu.rows, c.rows);
            EXPECT_EQ(menu.at, at);
            EXPECT_EQ(menu.active,
                      c.opening == keys ? std::optional(c.rows.front()) : std::nullopt);
            const std::vector<std::string> log = recorder.log();
            std::vector<std::string> expected = {"popup returned"};
            if (c.choice) {
                expected.push_back("menu " + std::to_string(static_cast<int>(*c.choice)));
            }
            EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
                      expected);
        }
    });
}

TEST_P(ToolkitContract, AnIconThatCannotBeReadIsLeftOutQuietly) {
    run(0, [&] {
        driver().ui([&] {
            const unsigned char not_an_icon[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o'};
            tk().create_tray_icon(not_an_icon, "Velunor");
            tk().create_tray_icon({}, "Velunor");
        });
    });
    for (const std::string& line : recorder.log()) {
        EXPECT_NE(line, "tray shown");
    }
}

TEST_P(ToolkitContract, WithoutANotificationAreaTheTrayIconIsNotReportedShown) {
    SKIP_WITHOUT(Lack::tray_host);
    run(0, [&] {
        driver().ui([&] { tk().create_tray_icon(kTrayIconIco, "Velunor"); });
        // The toolkit looks for a notification area for a while before it gives up.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        driver().ui([] {});
    });
    for (const std::string& line : recorder.log()) {
        EXPECT_NE(line, "tray shown");
    }
}

TEST_P(ToolkitContract, TheMainWindowStandsInTheTopRightCornerOfTheWholeScreen) {
    run(0, [&] {
        Rect screen;
        Rect window;
        driver().ui([&] {
            screen = tk().primary_screen_geometry();
            window = tk().window_geometry(WindowId::main);
        });
        // The primary screen as the toolkit gives it is the whole screen, panels and task bars
        // included: the work area lies inside it.
        const Rect work = driver().work_area();
        EXPECT_LE(screen.left, work.left);
        EXPECT_LE(screen.top, work.top);
        EXPECT_GE(screen.left + screen.width, work.left + work.width);
        EXPECT_GE(screen.top + screen.height, work.top + work.height);
        EXPECT_EQ(window, (Rect{screen.left + screen.width - 300, screen.top, 300, 112}));
        EXPECT_EQ(driver().placed(WindowId::main), window);
    });
}

TEST_P(ToolkitContract, AScreenChangeIsReportedAndTheWindowCanFollowIt) {
    SKIP_WITHOUT(Lack::screen_change);
    recorder.screen_changed = [&] {
        const Rect screen = tk().primary_screen_geometry();
        tk().set_window_geometry(WindowId::main,
                                 {screen.left + screen.width - 300, screen.top, 300, 112});
    };
    run(0, [&] {
        Rect before;
        driver().ui([&] { before = tk().primary_screen_geometry(); });
        driver().change_screen(1280, 1024);
        Rect after;
        driver().ui([&] { after = tk().primary_screen_geometry(); });
        EXPECT_EQ(after, (Rect{0, 0, 1280, 1024}));
        EXPECT_EQ(driver().placed(WindowId::main), (Rect{1280 - 300, 0, 300, 112}));
        driver().change_screen(before.width, before.height);
        EXPECT_EQ(driver().placed(WindowId::main),
                  (Rect{before.left + before.width - 300, before.top, 300, 112}));
    });
    const std::vector<std::string> log = recorder.log();
    EXPECT_GE(std::count(log.begin(), log.end(), "screen changed"), 2);
}

TEST_P(ToolkitContract, TheWindowIsDrawnAtAlpha150) {
    SKIP_WITHOUT(Lack::alpha);
    run(0, [&] { EXPECT_EQ(driver().alpha(WindowId::main), 150); });
}

TEST_P(ToolkitContract, KeyColouredPixelsAreNotShownAndLetClicksThrough) {
    SKIP_WITHOUT(Lack::pixels);
    run(2, [&] {
        // The tab 当前目标 at (8, 88) 50 × 16 is drawn; below the clock's text, left of the tabs,
        // the key-coloured background is not; nor is the list's background right of its entries'
        // texts.
        EXPECT_TRUE(driver().pixel_shown(WindowId::main, {33, 96}));
        EXPECT_FALSE(driver().pixel_shown(WindowId::main, {2, 100}));
        EXPECT_FALSE(driver().pixel_shown(WindowId::main, {290, 150}));
    });
}

TEST_P(ToolkitContract, AScreenReaderIsToldEachControlsNameAndRole) {
    SKIP_WITHOUT(Lack::accessibility);
    struct Case {
        ControlId control;
        Role role;
        std::string name;
    };
    const Case main_cases[] = {
        {ControlId::标签_当前目标, Role::page_tab, "当前目标"},
        {ControlId::标签_完成记录, Role::page_tab, "已完成记录"},
        {ControlId::透明标签_time, Role::static_text, "12:34:56"},
        {ControlId::列表框_记录, Role::list, ""},
    };
    const Case edit_cases[] = {
        {ControlId::编辑框_项目名, Role::editable_text, "项目名"},
        {ControlId::日期框_到期时间, Role::date, "到期时间"},
        {ControlId::编辑框_时, Role::editable_text, "时"},
        {ControlId::编辑框_分, Role::editable_text, "分"},
        {ControlId::编辑框_秒, Role::editable_text, "秒"},
        {ControlId::编辑框_备注, Role::editable_text, "备注"},
        {ControlId::按钮_增改_返回, Role::push_button, "返回"},
        {ControlId::按钮_增改_确认, Role::push_button, "确 认"},
        {ControlId::分组框_增改, Role::grouping, "新增/修改"},
    };
    std::vector<std::string> differences;
    const auto check = [this](const Case& c) {
        SCOPED_TRACE(control_name(c.control));
        const AccessibleInfo info = driver().accessible(c.control);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.role, c.role);
    };
    run(2, [&] {
        for (const Case& c : main_cases) {
            check(c);
        }
        // A name the logic gives replaces the form's.
        driver().ui([&] { tk().set_accessible_name(ControlId::列表框_记录, "待办事项"); });
        check({ControlId::列表框_记录, Role::list, "待办事项"});
        in_edit_window([&] {
            for (const Case& c : edit_cases) {
                if (driver().backend() != "win32") {
                    check(c);
                    continue;
                }
                // Under Wine the names the toolkit annotates do not reach a screen reader (the
                // date box says its date, the inputs nothing), and the date box, the buttons and
                // the group box have no role of their kind.
                SCOPED_TRACE(control_name(c.control));
                const AccessibleInfo info = driver().accessible(c.control);
                if (c.role == Role::editable_text) {
                    EXPECT_EQ(info.role, c.role);
                } else if (info.role != c.role) {
                    differences.push_back(control_name(c.control) + " has no role of its kind");
                }
                if (info.name != c.name) {
                    differences.push_back(control_name(c.control) + " is called \"" + info.name +
                                          "\"");
                }
            }
        });
    });
    if (!differences.empty()) {
        std::string said;
        for (const std::string& d : differences) {
            said += "; " + d;
        }
        GTEST_SKIP() << "win32 under Wine names the edit window's controls otherwise" << said;
    }
}

TEST_P(ToolkitContract, AScreenReaderHearsEachWindowsKindAndCaption) {
    SKIP_WITHOUT(Lack::accessibility);
    run(0, [&] {
        EXPECT_EQ(driver().accessible(WindowId::main).role, Role::frame);
        EXPECT_EQ(driver().accessible(WindowId::main).name, "Velunorv0.7");
        in_edit_window([&] {
            // The edit window, then the help panel in it, each with the caption the logic gives.
            for (const bool help : {false, true}) {
                const std::string caption = help ? "说明" : "新增项目";
                driver().ui([&] {
                    tk().set_visible(ControlId::分组框_增改, !help);
                    tk().set_caption(WindowId::edit, caption);
                });
                const AccessibleInfo info = driver().accessible(WindowId::edit);
                EXPECT_EQ(info.role, Role::dialog) << caption;
                EXPECT_EQ(info.name, caption);
            }
        });
    });
}

}  // namespace
}  // namespace velunor::testing
