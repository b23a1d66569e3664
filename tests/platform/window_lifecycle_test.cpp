// The order in which windows go among nested loops, without a display.
#include "platform/window_lifecycle.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace velunor {
namespace {

class FakeHost final : public WindowLifecycle::Host {
  public:
    bool window_exists(WindowId id) const override {
        return id == WindowId::main ? main_open : edit_open;
    }
    EventHandler* event_handler() const override { return nullptr; }
    void tear_down(WindowId id) override {
        log.push_back(id == WindowId::main ? "destroy main" : "destroy edit");
        (id == WindowId::main ? main_open : edit_open) = false;
    }
    void close_popups() override { log.emplace_back("close popups"); }
    void queue(std::function<void()> task) override { queued.push_back(std::move(task)); }

    // The event loop gets to what was queued.
    void run_queued() {
        while (!queued.empty()) {
            auto task = std::move(queued.front());
            queued.pop_front();
            task();
        }
    }

    WindowLifecycle* lifecycle = nullptr;
    bool main_open = true;
    bool edit_open = false;
    std::vector<std::string> log;
    std::deque<std::function<void()>> queued;
};

class WindowLifecycleTest : public ::testing::Test {
  protected:
    WindowLifecycleTest() { host.lifecycle = &lifecycle; }

    // The edit window is open, its modal loop running.
    void open_edit() {
        host.edit_open = true;
        lifecycle.enter_edit_loop();
    }

    FakeHost host;
    WindowLifecycle lifecycle{host};
};

TEST_F(WindowLifecycleTest, TheEditWindowGoesOnceTheHandlerInItsLoopHasReturned) {
    open_edit();
    lifecycle.request_destroy(WindowId::edit);
    EXPECT_TRUE(host.log.empty());  // deferred
    EXPECT_TRUE(lifecycle.destroy_pending(WindowId::edit));
    host.run_queued();
    EXPECT_EQ(host.log, std::vector<std::string>{"destroy edit"});
    EXPECT_FALSE(lifecycle.destroy_pending(WindowId::edit));
}

TEST_F(WindowLifecycleTest, TheEditWindowWaitsForAMessageBoxOpenAboveItsLoop) {
    open_edit();
    lifecycle.enter_nested();  // a message box
    lifecycle.request_destroy(WindowId::edit);
    host.run_queued();
    EXPECT_TRUE(host.log.empty());
    lifecycle.leave_nested();  // the box has closed
    host.run_queued();
    EXPECT_EQ(host.log, std::vector<std::string>{"destroy edit"});
}

TEST_F(WindowLifecycleTest, EndingTheProgramClosesPopupsThenTheEditWindowThenTheMainWindow) {
    open_edit();
    lifecycle.enter_nested();  // a message box over the edit window
    lifecycle.request_destroy(WindowId::main);
    EXPECT_TRUE(lifecycle.shutting_down());
    host.run_queued();
    EXPECT_EQ(host.log, std::vector<std::string>{"close popups"});

    lifecycle.leave_nested();  // the box ends, cancelled
    host.run_queued();
    EXPECT_EQ(host.log, (std::vector<std::string>{"close popups", "close popups", "destroy edit"}));

    lifecycle.leave_edit_loop();  // back in the main loop
    host.run_queued();
    EXPECT_EQ(host.log.back(), "destroy main");
    EXPECT_FALSE(host.main_open);
}

TEST_F(WindowLifecycleTest, TheMainWindowGoesOnlyFromTheMainLoop) {
    lifecycle.enter_nested();  // a menu of the main window
    lifecycle.request_destroy(WindowId::main);
    host.run_queued();
    EXPECT_EQ(host.log, std::vector<std::string>{"close popups"});
    lifecycle.leave_nested();
    host.run_queued();
    EXPECT_EQ(host.log.back(), "destroy main");
}

TEST_F(WindowLifecycleTest, RequestsQueueOneRunAndAnAbsentWindowIsIgnored) {
    lifecycle.request_destroy(WindowId::edit);  // not open
    EXPECT_TRUE(host.queued.empty());
    EXPECT_FALSE(lifecycle.destroy_pending(WindowId::edit));

    open_edit();
    lifecycle.request_destroy(WindowId::edit);
    lifecycle.request_destroy(WindowId::edit);
    lifecycle.request_destroy(WindowId::main);
    EXPECT_EQ(host.queued.size(), 1U);
    host.run_queued();
    EXPECT_EQ(host.log, (std::vector<std::string>{"close popups", "destroy edit"}));
    lifecycle.leave_edit_loop();
    host.run_queued();
    EXPECT_EQ(host.log.back(), "destroy main");
}

TEST_F(WindowLifecycleTest, NothingIsShuttingDownUntilTheMainWindowIsAskedToGoOrHasGone) {
    EXPECT_FALSE(lifecycle.shutting_down());
    host.main_open = false;
    EXPECT_TRUE(lifecycle.shutting_down());
}

// An end the system asks for (a signal, the end of the session) asks nobody anything from then
// on, also while the main window's destruction runs its handlers; one asked for by the program
// (the tray menu's 退出) still may, and a new main window starts over.
TEST_F(WindowLifecycleTest, AnEndTheSystemAsksForAsksNobodyAnythingMore) {
    const struct {
        const char* what;
        void (*end)(WindowLifecycle&);
        bool asks;
    } cases[] = {
        {"request_end", [](WindowLifecycle& l) { l.request_end(); }, false},
        {"end_now", [](WindowLifecycle& l) { l.end_now(); }, false},
        {"request_destroy", [](WindowLifecycle& l) { l.request_destroy(WindowId::main); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.main_open = true;
        lifecycle.reset();
        EXPECT_FALSE(lifecycle.end_requested());
        c.end(lifecycle);
        host.run_queued();
        EXPECT_FALSE(host.main_open);
        EXPECT_EQ(lifecycle.end_requested(), !c.asks);
    }
}

// A close request from outside the program (WM_CLOSE from taskkill, the window manager's close
// button) ends it as its own 退出 the first time, still asking; one that comes while the program
// is already ending or while a message box waits for the user asks nothing more, so that no
// further box of the exit's save keeps the process alive.
TEST_F(WindowLifecycleTest, ACloseRequestAsksNothingMoreOnceTheProgramEndsOrABoxWaits) {
    using Step = void (*)(WindowLifecycle&);
    const Step nothing = [](WindowLifecycle&) {};
    const struct {
        const char* what;
        Step before;  // what goes on when the request comes
        Step after;   // and then ends
        bool asks;
    } cases[] = {
        {"nothing open", nothing, nothing, true},
        {"a menu open", [](WindowLifecycle& l) { l.enter_nested(); },
         [](WindowLifecycle& l) { l.leave_nested(); }, true},
        {"a message box waits", [](WindowLifecycle& l) { l.enter_message_box(); },
         [](WindowLifecycle& l) { l.leave_message_box(); }, false},
        // The box of 退出's save was closed first by a request of its own; the main window's
        // destruction, asked for by 退出, has not run yet.
        {"the program's own exit under way",
         [](WindowLifecycle& l) { l.request_destroy(WindowId::main); }, nothing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.main_open = true;
        lifecycle.reset();
        c.before(lifecycle);
        lifecycle.request_close(WindowId::main);
        EXPECT_EQ(lifecycle.end_requested(), !c.asks);
        c.after(lifecycle);
        host.run_queued();
        EXPECT_FALSE(host.main_open);
    }
}

}  // namespace
}  // namespace velunor
