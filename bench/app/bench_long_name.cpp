// The cost of a countdown tick on the Qt toolkit when the counted-down item's name is a megabyte
// long, beside the same tick with a short name, measured in the same run: processor time of the
// window thread for the tick and the repaint it causes. The panel is set up as the program sets
// it up, with the item in its list, on a private Xvfb display (or $DISPLAY when
// VELUNOR_BENCH_USE_DISPLAY is set).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/common/cpu_time.h"
#include "bench/common/result.h"
#include "countdown/display.h"
#include "fixed_clock.h"
#include "platform/qt/qt_toolkit.h"
#include "private_display.h"
#include "ui/main/main_window.h"

namespace {

constexpr int kTicks = 300;
constexpr int kRounds = 5;
constexpr double kTarget = 2.0;

double thread_cpu_ns() {
    return static_cast<double>(velunor::bench::thread_cpu_ns());
}

struct Bench final : velunor::EventHandler {
    explicit Bench(velunor::QtToolkit& toolkit) : tk(toolkit) {}

    // Median processor time of one tick with the given name counted down.
    double tick_ns(const std::string& name) {
        store.pending_items.clear();
        velunor::ItemRecord item;
        item.name = name;
        item.due = clock.now() + 400.0;
        store.pending_items.push_back(item);
        velunor::refresh_item_list(ctx);
        state.countdown_position = 1;
        std::vector<double> rounds;
        for (int round = 0; round < kRounds + 1; ++round) {
            const double start = thread_cpu_ns();
            for (int i = 0; i < kTicks; ++i) {
                clock.advance(1);
                velunor::tick(ctx);
                tk.process_pending_events();
            }
            if (round > 0) {  // the first round warms up
                rounds.push_back((thread_cpu_ns() - start) / kTicks);
            }
        }
        std::sort(rounds.begin(), rounds.end());
        return rounds[rounds.size() / 2];
    }

    void on_window_created(velunor::WindowId window) override {
        if (window != velunor::WindowId::main) {
            return;
        }
        tk.set_caption(window, "Velunorv0.7");
        tk.set_window_background(window, velunor::kColourKey);
        velunor::place_main_window(ctx);
        velunor::show_clock(ctx);
        tk.post([this] {
            short_ns = tick_ns("期末考试");
            std::string long_name;
            while (long_name.size() < size_t{1024} * 1024) {
                long_name += "一个很长的名字";
            }
            long_ns = tick_ns(long_name);
            tk.destroy_window(velunor::WindowId::main);
        });
    }
    void on_window_destroying(velunor::WindowId /*window*/) override {}
    void on_tray_event(velunor::TrayEvent /*event*/) override {}
    void on_mouse_press(velunor::ControlId /*control*/, velunor::MouseButton /*button*/) override {}
    void on_button_click(velunor::ControlId /*control*/) override {}
    void on_menu_entry(velunor::MenuEntryId /*entry*/) override {}

    velunor::QtToolkit& tk;
    velunor::ItemStore store;
    velunor::ProgramState state;
    velunor::FixedClock clock{velunor::make_datetime(2024, 5, 3, 9, 5, 7)};
    velunor::Context ctx{tk, store, state, clock, {}};
    double short_ns = 0;
    double long_ns = 0;
};

}  // namespace

int main(int argc, char** argv) {
    velunor::harness::PrivateDisplay display;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts.
    if (std::getenv("VELUNOR_BENCH_USE_DISPLAY") == nullptr) {
        display = velunor::harness::start_private_display({});
        if (display.launcher < 0) {
            (void)std::fprintf(stderr, "bench_long_name: Xvfb did not start\n");
            return 1;
        }
    }
    int status = 0;
    {
        velunor::QtToolkit tk(argc, argv);
        Bench bench(tk);
        tk.set_event_handler(&bench);
        status = tk.run_main_window();
        tk.set_event_handler(nullptr);

        std::printf(
            "Countdown tick on the Qt panel, CPU time of the window thread, median of %d "
            "rounds of %d ticks\n",
            kRounds, kTicks);
        std::printf("%-24s %10.0f ns\n%-24s %10.0f ns\n%-24s %10.2fx (target <= %.1fx)\n",
                    "short name", bench.short_ns, "1 MB name", bench.long_ns, "ratio",
                    bench.long_ns / bench.short_ns, kTarget);
        velunor::bench::print_result(
            {"countdown tick, 1 MB name", bench.long_ns / 1000.0, "us", "same tick, short name",
             bench.short_ns / 1000.0, "<= 2x baseline",
             velunor::bench::verdict(bench.long_ns <= kTarget * bench.short_ns), 1});
    }
    velunor::harness::stop_private_display(display);
    return status;
}
