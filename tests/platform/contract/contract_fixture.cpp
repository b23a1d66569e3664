// The harness of the toolkit contract's table: the recording handler, the program's set-up of the
// main window, and the fixture every row runs in.
#include "contract_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/forms.h"

namespace velunor::testing {

// The number as decimal text, so log lines read like "click 17".
std::string control_name(ControlId control) {
    return std::to_string(static_cast<int>(control));
}

namespace {

// Any window other than the main one is logged as "edit".
std::string window_name(WindowId window) {
    return window == WindowId::main ? "main" : "edit";
}

std::string entry_name(MenuEntryId entry) {
    return "menu " + std::to_string(static_cast<int>(entry));
}

}  // namespace

// Under the mutex because events arrive on the window thread while the row reads the log from its
// own thread.
void Recorder::add(std::string line) {
    const std::lock_guard lock(mutex_);
    log_.push_back(std::move(line));
}

// Returns a copy taken under the lock, so the caller reads it without holding the mutex.
std::vector<std::string> Recorder::log() const {
    const std::lock_guard lock(mutex_);
    return log_;
}

// The line is logged before the hook runs, so it comes before anything the hook logs.
void Recorder::on_window_created(WindowId window) {
    add("created " + window_name(window));
    if (created) {
        created(window);
    }
}

void Recorder::on_window_destroying(WindowId window) {
    add("destroying " + window_name(window));
    if (destroying) {
        destroying(window);
    }
}

// Tray events appear in the log by their numeric value.
void Recorder::on_tray_event(TrayEvent event) {
    add("tray " + std::to_string(static_cast<int>(event)));
}

void Recorder::on_mouse_press(ControlId control, MouseButton button) {
    add("press " + control_name(control) + (button == MouseButton::left ? " left" : " right"));
}

void Recorder::on_button_click(ControlId control) {
    add("click " + control_name(control));
    if (clicked) {
        clicked(control);
    }
}

void Recorder::on_menu_entry(MenuEntryId entry) {
    add(entry_name(entry));
}

void Recorder::on_screen_changed() {
    add("screen changed");
    if (screen_changed) {
        screen_changed();
    }
}

void Recorder::on_tray_shown(bool shown) {
    add(shown ? "tray shown" : "tray gone");
}

void Recorder::on_context_key(ControlId control) {
    add("context key " + control_name(control));
}

void Recorder::on_page_key(PageStep step) {
    add(step == PageStep::next ? "page next" : "page previous");
}

// The window is 112 pixels of clock area plus 35 per entry plus 25 when there are any: 3 items
// give 242, none give 112 and a hidden list. It sits 300 pixels wide against the right edge, at
// the top.
void set_up_main_window(Toolkit& tk, int items) {
    tk.set_caption(WindowId::main, "Velunorv0.7");
    tk.set_window_background(WindowId::main, kColourKey);
    tk.set_background(ControlId::列表框_记录, kColourKey);
    const Rect screen = tk.primary_screen_geometry();
    const int height = 112 + (items == 0 ? 0 : (35 * items) + 25);
    tk.set_window_geometry(WindowId::main,
                           {screen.left + screen.width - 300, screen.top, 300, height});
    tk.set_visible(ControlId::透明标签_停止, false);
    tk.set_gradient(ControlId::标签_完成记录, kGrey, kGrey, kGrey);
    tk.apply_window_transparency(WindowId::main, {.alpha = 150,
                                                  .use_alpha = true,
                                                  .key = kColourKey,
                                                  .use_key = true,
                                                  .click_through = false});
    tk.list_clear();
    for (int k = 1; k <= items; ++k) {
        tk.list_add("项目" + std::to_string(k), k);
    }
    tk.set_visible(ControlId::列表框_记录, items > 0);
    tk.set_geometry(ControlId::列表框_记录, {0, 112, 300, height - 112});
    tk.set_text(ControlId::透明标签_time, "12:34:56");
    tk.set_text(ControlId::透明标签_日期, "2024年5月1日 星期三");
}

RowThread::RowThread(Toolkit& tk)
    : tk_(tk), window_thread_(std::this_thread::get_id()), state_(std::make_shared<State>()) {}

// The worker is started from a posted task, so the row begins only once the loop runs. Each task
// holds its own copy of the state, so a task that runs after the loop has ended sees ended and
// does nothing.
void RowThread::run(const std::function<void()>& row, const std::function<void()>& loop) {
    std::thread worker;
    bool row_ran = false;
    std::shared_ptr<State> state = state_;
    tk_.post([&, state] {
        if (state->ended) {
            return;
        }
        worker = std::thread([&, state] {
            row_ran = true;
            row();
            tk_.post([state, &tk = tk_] {
                if (!state->ended) {
                    tk.destroy_window(WindowId::main);
                }
            });
        });
    });
    loop();
    // Set before joining, so the row's pending poll and ui calls see the end and return false
    // instead of waiting out their deadlines.
    state->ended = true;
    // Not joinable when the loop ended before the posted task ran; row_ran then stays false.
    if (worker.joinable()) {
        worker.join();
    }
    EXPECT_TRUE(row_ran) << "the main window's loop ended before the row could run";
    // The next run hands its work to a loop of its own.
    state_ = std::make_shared<State>();
}

// The flags are shared so that they outlive this call; the task holds the state of the run it was
// posted in.
std::shared_ptr<std::atomic<bool>> RowThread::start(std::function<void()> work) {
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    tk_.post([state = state_, started, done, work = std::move(work)] {
        if (!state->ended) {
            *started = true;
            work();
            *done = true;
        }
    });
    // Win32 runs the tasks queued together one after the other, so that one behind a task that
    // opens a modal loop waits for the loop to end; Qt runs them inside the loop. What is handed
    // over next is queued once this work has begun, and runs inside its loop on both.
    if (std::this_thread::get_id() != window_thread_) {
        poll([&] { return started->load(); });
    }
    return done;
}

// Checks every 10 ms up to a 10 s deadline; false on the loop's end or the deadline, without
// adding a failure itself.
bool RowThread::poll(const std::function<bool()>& condition) const {
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (state_->ended || std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// On the window thread the work runs inline: waiting there for a posted task would block the very
// thread that has to run it.
bool RowThread::ui(const std::function<void()>& work) {
    if (std::this_thread::get_id() == window_thread_) {
        work();
        return true;
    }
    // Twice: what the work queued runs before the second round.
    for (const bool first : {true, false}) {
        // Shared so the promise stays alive for the task even if this call has returned on the
        // loop's end or a timeout.
        auto ran = std::make_shared<std::promise<void>>();
        std::future<void> finished = ran->get_future();
        auto done = start([&work, first, ran] {
            if (first) {
                work();
            }
            ran->set_value();
        });
        // Each round waits up to 20 s; the loop's end returns false quietly, while the deadline
        // also adds a failure.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (finished.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (state_->ended) {
                return false;
            }
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the window thread did not run the work";
                return false;
            }
        }
    }
    return true;
}

void LoopDriver::run(EventHandler& handler, const std::function<void()>& row) {
    // The handler is installed only for the length of the run and removed once the loop has
    // returned.
    tk_.set_event_handler(&handler);
    rows_.run(row, [this] { run_main_window(); });
    tk_.set_event_handler(nullptr);
}

void LoopDriver::in_edit_window(const std::function<void()>& inside,
                                const std::function<void()>& returned) {
    // Started without waiting, because open_modal returns only once the edit window is closed; ui
    // would wait for it.
    auto done = rows_.start([this, &returned] {
        tk_.open_modal(WindowId::edit);
        returned();
    });
    bool open = false;
    // Each round asks the window thread whether the edit window is shown, and stops early if
    // open_modal has already returned.
    rows_.poll([&] {
        ui([&] { open = edit_window_shown(); });
        return open || *done;
    });
    // When the window never showed, the row's part is skipped and only the closing and the wait
    // follow.
    if (open) {
        inside();
    }
    // The user closes what is still open.
    ui([this] { tk_.destroy_window(WindowId::edit); });
    EXPECT_TRUE(rows_.poll([&] { return done->load(); })) << "open_modal did not return";
}

void ToolkitContract::SetUp() {
    driver_ = make_driver();
}

// GTEST_SKIP marks the test skipped and returns from this function only; the caller goes on unless
// it returns too.
void ToolkitContract::skip_without(Lack what) {
    if (const std::optional<std::string> reason = driver_->lacks(what)) {
        GTEST_SKIP() << driver_->backend() << ": " << *reason;
    }
}

void ToolkitContract::run(int items, const std::function<void()>& row) {
    // Wraps whatever hook the row set, so the main window is set up first and the row's hook runs
    // after, for both windows.
    recorder.created = [this, items, hook = recorder.created](WindowId window) {
        if (window == WindowId::main) {
            set_up_main_window(tk(), items);
        }
        if (hook) {
            hook(window);
        }
    };
    driver_->run(recorder, row);
}

void ToolkitContract::in_edit_window(const std::function<void()>& inside) {
    driver_->in_edit_window(inside, [this] { recorder.add("modal returned"); });
}

}  // namespace velunor::testing
