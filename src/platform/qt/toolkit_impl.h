// The inside of QtToolkit, shared by its source files: the backend's parts held together.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <array>
#include <memory>
#include <vector>

#include "platform/qt/compositor_watch.h"
#include "platform/qt/control_adapters.h"
#include "platform/qt/fontconfig_warm_up.h"
#include "platform/qt/form_builder.h"
#include "platform/qt/menus.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/qt/screen_watch.h"
#include "platform/qt/signal_wake.h"
#include "platform/qt/task_router.h"
#include "platform/qt/transparency.h"
#include "platform/qt/tray.h"
#include "platform/qt/window_events.h"
#include "platform/window_lifecycle.h"

namespace velunor {

// Holds the backend's parts together and answers for the windows: which exist, how each goes.
struct QtToolkit::Impl final : qt::WidgetEvents, WindowLifecycle::Host {
    Impl(int& argc, char** argv);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    QWidget* window(WindowId id) const { return windows[id == WindowId::main ? 0 : 1]; }
    qt::ControlAdapter* control(ControlId id) const {
        return controls[static_cast<size_t>(id)].get();
    }
    QWidget* widget(ControlId id) const {
        const qt::ControlAdapter* c = control(id);
        return c == nullptr ? nullptr : c->widget();
    }
    qt::ControlAdapter* list() const { return control(ControlId::列表框_记录); }
    void build(WindowId id);
    void forget_controls(WindowId id);
    // Runs a message box's nested loop as a popup that ending the program closes.
    template <typename Run>
    auto run_popup(QWidget* popup, Run run);

    // ---- WindowLifecycle::Host ----
    bool window_exists(WindowId id) const override { return window(id) != nullptr; }
    EventHandler* event_handler() const override { return handler; }
    void tear_down(WindowId id) override;
    void close_popups() override;
    void queue(std::function<void()> task) override { qt::queue_on(router.get(), std::move(task)); }

    // ---- events ----
    void close_requested(WindowId id) override { lifecycle.request_close(id); }
    void look_changed(QWidget* control) override { shapes.reshape(control); }
    // Reports an event to the handler unless the program is ending.
    template <typename Report>
    void report(Report report_to) {
        if (handler != nullptr && !lifecycle.shutting_down()) {
            report_to(*handler);
        }
    }

    // Starts before the application object, so that the two load side by side.
    qt::FontconfigWarmUp fontconfig;
    std::unique_ptr<QApplication> app;
    EventHandler* handler = nullptr;
    std::unique_ptr<qt::TaskRouter> router;
    std::unique_ptr<qt::PressWatch> presses;
    WindowLifecycle lifecycle{*this};

    std::array<QPointer<QWidget>, 2> windows{};
    qt::ControlAdapters controls{};
    qt::WindowShapes shapes;
    qt::Menus menus;
    qt::Tray tray;
    std::unique_ptr<qt::ScreenWatch> screen_watch;
    // Colour-keyed windows change design when a compositing manager starts or stops.
    std::unique_ptr<qt::CompositorWatch> compositor;

    QEventLoop* edit_loop = nullptr;
    std::vector<QPointer<QWidget>> popups;  // open message boxes, innermost last
    bool in_main_loop = false;

    qt::SignalWake signal_wake;
    std::unique_ptr<QSocketNotifier> signal_notifier;
};

}  // namespace velunor
