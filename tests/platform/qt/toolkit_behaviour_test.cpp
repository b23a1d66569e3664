// What the Qt toolkit does of its own: pending events, and the signals that end the program.
// The behaviour every toolkit shares is the toolkit contract's table (tests/platform/contract).
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "display_environment.h"

namespace velunor::testing {
namespace {

// Calls act on the first widget of type W that becomes active (a modal box or a popup),
// polling from the event loop that shows it.
template <typename W>
void when_shown(QObject* owner, std::function<void(W*)> act) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        QWidget* active = QApplication::activePopupWidget();
        if (active == nullptr) {
            active = QApplication::activeModalWidget();
        }
        if (auto* shown = qobject_cast<W*>(active); shown != nullptr && shown->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(shown);
        }
    });
    timer->start(20);
}

std::vector<std::string> after_created(const RecordingHandler& handler) {
    return {handler.log.begin() + 1, handler.log.end()};
}

// How tasks run from any thread, and the deferred destruction, are rows of the toolkit
// contract (tests/platform/contract); what is Qt's own stays here.
TEST(QtToolkitPost, ProcessPendingEventsRunsWhatIsQueuedAndLateTasksAreHarmless) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 0, [&] {
        // process_pending_events runs what is queued before it returns.
        bool done = false;
        tk.post([&] { done = true; });
        tk.process_pending_events();
        EXPECT_TRUE(done);
    });
    // Once the window has gone, late tasks on its controls are harmless.
    tk.post([&] { tk.set_text(ControlId::透明标签_日期, "late"); });
    tk.process_pending_events();
    EXPECT_EQ(tk.text(ControlId::透明标签_日期), "");
}

TEST(QtToolkitSignals, EachEndsTheProgramThroughTheMainWindowsDestruction) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        RecordingHandler handler;
        const int status = run_main(
            handler, 0, [&] { (void)raise(signal_number); }, Ending::by_itself);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(handler.log, (std::vector<std::string>{"created main", "destroying main"}));
        // The signal's handling is given back when the loop has ended.
        struct sigaction now = {};
        sigaction(signal_number, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

TEST(QtToolkitSignals, AnOpenMessageBoxIsAnsweredCancelBeforeTheWindowGoes) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(
        handler, 0,
        [&] {
            when_shown<QMessageBox>(nullptr, [](QMessageBox*) { (void)raise(SIGTERM); });
            const bool ok = tk.message_box("是否删除？", "提醒", MessageButtons::ok_cancel);
            handler.log.push_back(ok ? "answer OK" : "answer Cancel");
            // Nothing more is asked once the program is ending.
            handler.log.push_back(tk.message_box("again?", "提醒", MessageButtons::ok_cancel)
                                      ? "asked again"
                                      : "not asked");
        },
        Ending::by_itself);
    const std::vector<std::string> expected = {"answer Cancel", "not asked", "destroying main"};
    EXPECT_EQ(after_created(handler), expected);
}

TEST(QtToolkitSignals, TheEditWindowGoesFirst) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    handler.created = [&](WindowId window) {
        if (window == WindowId::edit) {
            // The timer goes with the edit window.
            auto* timer = new QTimer(window_of_widget(WindowId::edit));
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, [] { (void)raise(SIGTERM); });
            timer->start(50);
        }
    };
    run_main(
        handler, 0,
        [&] {
            tk.open_modal(WindowId::edit);
            handler.log.push_back("modal returned");
        },
        Ending::by_itself);
    const std::vector<std::string> expected = {"created edit", "destroying edit", "modal returned",
                                               "destroying main"};
    EXPECT_EQ(after_created(handler), expected);
}

// The menu that is open now, once it shows; null when none shows within the time.
QMenu* open_menu() {
    QMenu* open = nullptr;
    wait_until([&] {
        open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return open != nullptr && open->isVisible();
    });
    return open;
}

TEST(QtToolkitMenu, ShowsTheVisibleEntriesAndDeliversTheChoiceAfterClosing) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    const auto shown_entries = [](QMenu* menu) {
        std::vector<std::string> texts;
        for (const QAction* action : menu->actions()) {
            if (action->isVisible()) {
                texts.push_back(action->text().toStdString());
            }
        }
        return texts;
    };
    const auto choose = [](QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }
        }
    };
    // Pops the menu up and hands it to `act` once it shows; popup_menu returns at once, with
    // the menu still open.
    const auto popup = [&](MenuId id, Point at, const std::function<void(QMenu*)>& act,
                           MenuOpening opening = MenuOpening::pointer) {
        tk.popup_menu(id, at, opening);
        handler.log.push_back("popup returned");
        QMenu* menu = open_menu();
        ASSERT_NE(menu, nullptr);
        act(menu);
    };
    run_main(handler, 0, [&] {
        std::vector<std::string> entries;
        tk.set_menu_entry_visible(MenuEntryId::开始倒计时, false);
        tk.set_menu_entry_visible(MenuEntryId::完成, false);
        popup(MenuId::菜单_列表选项, {100, 200}, [&](QMenu* menu) {
            EXPECT_EQ(shown_entries(menu), (std::vector<std::string>{"修改", "删除", "详情"}));
            EXPECT_EQ(menu->pos(), QPoint(100, 200));
            choose(menu, QStringLiteral("删除"));
        });
        EXPECT_TRUE(wait_until([&] { return handler.log.back() == "menu 2"; }));

        tk.set_menu_entry_visible(MenuEntryId::开始倒计时, true);
        tk.set_menu_entry_visible(MenuEntryId::完成, true);
        popup(MenuId::菜单_列表选项, {100, 200}, [&](QMenu* menu) {
            entries = shown_entries(menu);
            EXPECT_EQ(menu->activeAction(), nullptr);  // opened by the pointer: none active
            menu->close();                             // dismissed: nothing is chosen
        });
        EXPECT_EQ(entries,
                  (std::vector<std::string>{"修改", "开始倒计时", "删除", "详情", "完成"}));

        // A second request while a menu is open (a second right click on the tray icon) takes
        // the open menu's place: one menu shows, where the second asked.
        popup(MenuId::菜单_托盘, {300, 40}, [&](QMenu* /*first*/) {});
        popup(MenuId::菜单_托盘, {320, 60}, [&](QMenu* menu) {
            entries = shown_entries(menu);
            EXPECT_EQ(menu->pos(), QPoint(320, 60));
            int visible_menus = 0;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                visible_menus += qobject_cast<QMenu*>(top) != nullptr && top->isVisible() ? 1 : 0;
            }
            EXPECT_EQ(visible_menus, 1);
            choose(menu, QStringLiteral("退出"));
        });
        EXPECT_EQ(entries, (std::vector<std::string>{"说明", "退出"}));
        EXPECT_TRUE(wait_until([&] { return handler.log.back() != "popup returned"; }));
        // Opened from the keyboard: the first entry is the active one.
        popup(
            MenuId::菜单_当前目标, {300, 40},
            [&](QMenu* menu) {
                entries = shown_entries(menu);
                ASSERT_NE(menu->activeAction(), nullptr);
                EXPECT_EQ(menu->activeAction()->text().toStdString(), "新增目标");
                menu->close();
            },
            MenuOpening::keyboard);
        EXPECT_EQ(entries, (std::vector<std::string>{"新增目标", "说明", "退出"}));
        tk.set_menu_entry_visible(MenuEntryId::当前目标_说明, false);
        tk.set_menu_entry_visible(MenuEntryId::当前目标_退出, false);
        popup(MenuId::菜单_当前目标, {300, 40}, [&](QMenu* menu) {
            entries = shown_entries(menu);
            menu->close();
        });
        EXPECT_EQ(entries, (std::vector<std::string>{"新增目标"}));
        handler.log.push_back("last popup closed");
        tk.process_pending_events();
    });
    const std::string popped = "popup returned";
    const std::vector<std::string> expected = {
        popped,
        "menu " + std::to_string(static_cast<int>(MenuEntryId::删除)),
        popped,
        popped,
        popped,
        "menu " + std::to_string(static_cast<int>(MenuEntryId::退出)),
        popped,
        popped,
        "last popup closed",
        "destroying main"};
    EXPECT_EQ(after_created(handler), expected);
}

}  // namespace
}  // namespace velunor::testing
