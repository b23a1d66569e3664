// The fixture of the toolkit contract's table: each row runs on the backend this test program
// is built for, through its driver, with a handler that records every event as a line of text.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contract_driver.h"

namespace velunor::testing {

// Records every event as a line ("created edit", "click 17", "menu 2", ...) and runs the hook
// given for it, if any. Events arrive on the window thread; the row reads the log on its own.
class Recorder final : public EventHandler {
  public:
    std::function<void(WindowId)> created;
    std::function<void(WindowId)> destroying;
    std::function<void(ControlId)> clicked;
    std::function<void()> screen_changed;

    void add(std::string line);
    std::vector<std::string> log() const;

    void on_window_created(WindowId window) override;
    void on_window_destroying(WindowId window) override;
    void on_tray_event(TrayEvent event) override;
    void on_mouse_press(ControlId control, MouseButton button) override;
    void on_button_click(ControlId control) override;
    void on_menu_entry(MenuEntryId entry) override;
    void on_screen_changed() override;
    void on_tray_shown(bool shown) override;
    void on_context_key(ControlId control) override;
    void on_page_key(PageStep step) override;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
};

// A control in the log's words: its number.
std::string control_name(ControlId control);

// What the program does when its main window has been created: key-coloured background, the
// top-right corner of the primary screen, the transparency, a list of `items` entries ("项目1",
// ...) 35 pixels high each, and clock texts.
void set_up_main_window(Toolkit& tk, int items);

// The rows take the backend's name as their parameter; the driver comes from make_driver().
class ToolkitContract : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override;

    ContractDriver& driver() { return *driver_; }
    Toolkit& tk() { return driver_->toolkit(); }
    // Skips the row, with the backend's reason, where the backend lacks what it needs.
    void skip_without(Lack what);
    // Runs the main window set up as the program does, then the row on its own thread.
    void run(int items, const std::function<void()>& row);
    // Opens the edit window; `inside` runs while it is open; logs "modal returned" after.
    void in_edit_window(const std::function<void()>& inside);

    Recorder recorder;

  private:
    std::unique_ptr<ContractDriver> driver_;
};

// For the drivers of toolkits with a loop: runs the row on a thread of its own while the loop
// runs on the window thread, and hands work from the row to the window thread through
// Toolkit::post. Work handed over after the loop has ended is dropped, never run later.
class RowThread {
  public:
    explicit RowThread(Toolkit& tk);
    // Starts the row once the loop runs and runs `loop` (the toolkit's run_main_window) here; the
    // main window is destroyed when the row has returned. Returns when both are done.
    void run(const std::function<void()>& row, const std::function<void()>& loop);
    // Runs the work on the window thread and waits for it, then for what it queued there (input,
    // reports). False when the loop ended first.
    bool ui(const std::function<void()>& work);
    // Starts the work on the window thread without waiting; the flag turns true once it has
    // returned.
    std::shared_ptr<std::atomic<bool>> start(std::function<void()> work);
    // Polls the condition from the row's thread until it holds, the loop ends or 10 s pass.
    bool poll(const std::function<bool()>& condition) const;

  private:
    struct State {
        std::atomic<bool> ended = false;
    };
    Toolkit& tk_;
    std::thread::id window_thread_;
    std::shared_ptr<State> state_;
};

// The verbs the drivers of toolkits with a loop (Qt, Win32) share: the row on a thread of its
// own, work handed to the window thread, and the edit window opened around what the row does in
// it and closed after.
class LoopDriver : public ContractDriver {
  public:
    explicit LoopDriver(Toolkit& tk) : tk_(tk), rows_(tk) {}

    Toolkit& toolkit() final { return tk_; }
    void run(EventHandler& handler, const std::function<void()>& row) final;
    void ui(const std::function<void()>& work) final { rows_.ui(work); }
    void in_edit_window(const std::function<void()>& inside,
                        const std::function<void()>& returned) final;

  protected:
    // The toolkit's loop of the main window.
    virtual void run_main_window() = 0;
    // Whether the edit window is open and shown to the user; asked on the window thread.
    virtual bool edit_window_shown() = 0;
    RowThread& rows() { return rows_; }

  private:
    Toolkit& tk_;
    RowThread rows_;
};

// Instantiates the table for this program's backend; the tests are named
// contract/ToolkitContract.Row/backend.
#define VELUNOR_CONTRACT_BACKEND(backend)                                           \
    INSTANTIATE_TEST_SUITE_P(contract, ToolkitContract, ::testing::Values(backend), \
                             [](const auto& info) { return info.param; })

}  // namespace velunor::testing
