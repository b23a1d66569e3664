// The program without a display: the fake toolkit with the main window's event routing, an
// item store, the shared state, a clock set by hand and a run directory of its own, removed
// afterwards. The UI tests build on it.
#pragma once

#include "core/context.h"
#include "core/program_state.h"
#include "countdown/ticker.h"
#include "fake_toolkit.h"
#include "fixed_clock.h"
#include "store/item_store.h"
#include "temp_dir.h"
#include "ui/main/main_window.h"

namespace velunor::testing {

struct Program {
    explicit Program(DateTime now) : clock(now) { fake.set_event_handler(&events); }
    ~Program() { ticker.stop_and_join(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    test::TempDir dir;
    FakeToolkit fake;
    ItemStore store;
    ProgramState state;
    FixedClock clock;
    Context ctx{fake, store, state, clock, dir.path()};
    Ticker ticker{ctx};
    MainWindowEvents events{ctx, ticker};
};

}  // namespace velunor::testing
