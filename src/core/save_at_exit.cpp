#include "core/save_at_exit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "system/file_ops.h"

namespace velunor {

namespace {

// What the exit hook works on. A hook registered with std::atexit can reach nothing else, so the
// one SaveAtExit alive is kept where it can see it; the mutex keeps it from going while the hook
// uses it.
std::mutex g_mutex;
SaveAtExit* g_current = nullptr;

extern "C" void run_exit_hook() {
    const std::lock_guard lock(g_mutex);
    if (g_current != nullptr) {
        g_current->finish();
    }
}

}  // namespace

void SaveAtExit::finish() {
    if (std::exchange(finished_, true)) {
        return;
    }
    const std::filesystem::path rescued = saver_.finish_for_exit(rescue_dir_);
    if (!rescued.empty()) {
        // No window can say it any more.
        (void)std::fprintf(stderr, "项目已另存为：%s\n", file_ops::utf8_path(rescued).c_str());
    }
}

SaveAtExit::SaveAtExit(SnapshotSaver& saver, std::filesystem::path rescue_dir)
    : saver_(saver), rescue_dir_(std::move(rescue_dir)) {
    // Registered once for the process; the hook does nothing while no SaveAtExit lives.
    static const bool registered = [] { return std::atexit(run_exit_hook) == 0; }();
    (void)registered;
    const std::lock_guard lock(g_mutex);
    g_current = this;
}

SaveAtExit::~SaveAtExit() {
    const std::lock_guard lock(g_mutex);
    if (g_current == this) {
        g_current = nullptr;
    }
}

}  // namespace velunor
