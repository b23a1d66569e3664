// What the Qt toolkit does of its own: pending events, and the signals that end the program.
// The behaviour every toolkit shares is the toolkit contract's table (tests/platform/contract).
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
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

}  // namespace
}  // namespace velunor::testing
