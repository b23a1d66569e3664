// How long 详情 takes to show an item's details on the Qt toolkit when its note is 100 KB and a
// megabyte long, beside the same with a short note, measured in the same run: wall time from
// the call to its message box shown and painted once, with the text the program shows and, for
// comparison, with the whole note in the box. Meanwhile the window thread does
// nothing else, so this is how long the clock stops. On a private Xvfb display (or $DISPLAY when
// VELUNOR_BENCH_USE_DISPLAY is set).
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/result.h"
#include "countdown/display.h"
#include "fixed_clock.h"
#include "platform/qt/qt_toolkit.h"
#include "private_display.h"
#include "ui/main/item_commands.h"
#include "ui/main/main_window.h"

namespace {

constexpr int kRounds = 5;
constexpr double kTargetMs = 100.0;

struct Bench final : velunor::EventHandler {
    explicit Bench(velunor::QtToolkit& toolkit) : tk(toolkit) {}

    // Median wall time of one 详情 message box with the given text, from the call to the box
    // shown and painted, in milliseconds.
    double box_ms(const std::string& text) {
        std::vector<double> rounds;
        for (int round = 0; round < kRounds + 1; ++round) {
            std::chrono::steady_clock::time_point shown;
            // Runs in the message box's loop once it shows: paints it, notes the time, closes it.
            tk.post([&shown] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    box->repaint();
                    shown = std::chrono::steady_clock::now();
                    box->close();
                }
            });
            const auto start = std::chrono::steady_clock::now();
            tk.message_box(text, "详情", velunor::MessageButtons::ok);
            if (round > 0) {  // the first round warms up
                rounds.push_back(std::chrono::duration<double, std::milli>(shown - start).count());
            }
        }
        std::sort(rounds.begin(), rounds.end());
        return rounds[rounds.size() / 2];
    }

    // 详情 on an item with this note: as the program shows it, and with the whole note.
    void measure(const std::string& note, double& shown_ms, double& whole_ms) {
        velunor::ItemRecord item;
        item.name = "期末考试";
        item.due = clock.now() + 400.0;
        item.note = note;
        shown_ms = box_ms(velunor::details_text(item.name, item));
        whole_ms = box_ms("数据名： '期末考试' \r\n到期时间：2024年5月3日\r\n备注：" + note);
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
            double unused = 0;
            measure("带准考证", short_ms, unused);
            const std::string line = "一段很长的备注，写了又写。\r\n";
            std::string note;
            while (note.size() < size_t{100} * 1024) {
                note += line;
            }
            measure(note, kb100_ms, kb100_whole_ms);
            while (note.size() < size_t{1024} * 1024) {
                note += line;
            }
            measure(note, mb1_ms, mb1_whole_ms);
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
    double short_ms = 0;
    double kb100_ms = 0;
    double mb1_ms = 0;
    double kb100_whole_ms = 0;  // the same boxes with the whole note in them
    double mb1_whole_ms = 0;
};

}  // namespace

int main(int argc, char** argv) {
    velunor::harness::PrivateDisplay display;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts.
    if (std::getenv("VELUNOR_BENCH_USE_DISPLAY") == nullptr) {
        display = velunor::harness::start_private_display({});
        if (display.launcher < 0) {
            (void)std::fprintf(stderr, "bench_details: Xvfb did not start\n");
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

        std::printf("详情 on the Qt panel, wall time to the message box shown, median of %d\n",
                    kRounds);
        std::printf("%-12s %12s %10s %14s %10s\n", "note", "shown", "ratio", "whole note", "ratio");
        std::printf("%-12s %9.1f ms\n", "short", bench.short_ms);
        std::printf("%-12s %9.1f ms %9.1fx %11.1f ms %9.1fx\n", "100 KB", bench.kb100_ms,
                    bench.kb100_ms / bench.short_ms, bench.kb100_whole_ms,
                    bench.kb100_whole_ms / bench.short_ms);
        std::printf("%-12s %9.1f ms %9.1fx %11.1f ms %9.1fx\n", "1 MB", bench.mb1_ms,
                    bench.mb1_ms / bench.short_ms, bench.mb1_whole_ms,
                    bench.mb1_whole_ms / bench.short_ms);
        velunor::bench::print_result({"details, 100 KB note", bench.kb100_ms, "ms",
                                      "same, short note", bench.short_ms, "<= 100 ms",
                                      velunor::bench::verdict(bench.kb100_ms <= kTargetMs), 1});
        velunor::bench::print_result({"details, 1 MB note", bench.mb1_ms, "ms", "same, short note",
                                      bench.short_ms, "<= 100 ms",
                                      velunor::bench::verdict(bench.mb1_ms <= kTargetMs), 1});
    }
    velunor::harness::stop_private_display(display);
    return status;
}
