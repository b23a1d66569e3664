#include "core/save_at_exit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/snapshot_saver.h"
#include "store/data_file.h"
#include "store_test_support.h"
#include "temp_dir.h"

namespace velunor {
namespace {

namespace fs = std::filesystem;

ItemStore lists_of(int count) {
    ItemStore store;
    for (int i = 1; i <= count; ++i) {
        append_item(store, ListId::pending, test::item(std::to_string(i), 45000.0 + i, "备注"));
    }
    return store;
}

std::vector<fs::path> rescue_copies(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().starts_with("data.db.rescued-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

size_t pending_in(const fs::path& file) {
    const test::TempDir dir;
    fs::copy_file(file, dir / "data.db");
    ItemStore loaded;
    load_items(loaded, dir.path());
    return loaded.pending_items.size();
}

// A process that ends through exit() while the window thread is busy elsewhere, as when the
// toolkit gives up on a lost display: the newest lists reach data.db, or a rescue copy when
// data.db cannot be written, before the process is gone. The process is a death test's child;
// as such it may run the test again from its start, and so finds the parent's folder in the
// environment.
TEST(SaveAtExit, ExitFinishesTheSaveOrRescuesTheLists) {
    enum class Exit { at_once, after_failed_save, from_saver_thread, after_own_rescue };
    const struct {
        const char* what;
        Exit how;
        bool blocked;  // data.db's folder cannot be made
        size_t on_disk;
        size_t rescued;  // items in the one rescue copy; 0: no copy
    } cases[] = {
        // Long enough a save that exit() comes while it is being made.
        {"exit() right after a change", Exit::at_once, false, 100000, 0},
        {"exit() after a failed save", Exit::after_failed_save, true, 0, 5},
        // The saver itself ends the process while a newer snapshot waits: no wait for itself.
        {"exit() on the saver thread", Exit::from_saver_thread, false, 2, 0},
        // The window thread's own exit rescued the lists already: no second copy.
        {"exit() after the program's own rescue", Exit::after_own_rescue, true, 0, 0},
    };
    constexpr const char* kVariable = "VELUNOR_SAVE_AT_EXIT_TEST_DIR";
    std::optional<test::TempDir> own;
    std::optional<test::ScopedEnv> shared;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts.
    const char* inherited = std::getenv(kVariable);
    if (inherited == nullptr) {
        own.emplace();
        shared.emplace(kVariable, own->path().string());
    }
    const fs::path root = inherited != nullptr ? fs::path(inherited) : own->path();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = root / std::to_string(++n);
        const fs::path rescue_dir = dir / "rescue";
        fs::create_directories(dir);
        ASSERT_TRUE(test::write_bytes(dir / "blocked", "a file where a folder should be"));
        const fs::path run_dir = c.blocked ? dir / "blocked" / "run" : dir;
        EXPECT_EXIT(
            {
                SnapshotSaver saver;
                const SaveAtExit save_at_exit(saver, rescue_dir);
                switch (c.how) {
                    case Exit::at_once:
                        saver.submit(lists_of(100000), run_dir, {});
                        break;
                    case Exit::after_failed_save:
                    case Exit::after_own_rescue:
                        saver.submit(lists_of(5), run_dir, {});
                        saver.wait_idle();
                        if (c.how == Exit::after_own_rescue) {
                            saver.forget_unsaved();
                        }
                        break;
                    case Exit::from_saver_thread: {
                        std::atomic<bool> first_saved{false};
                        std::atomic<bool> newer_waits{false};
                        saver.submit(lists_of(1), run_dir, [&first_saved, &newer_waits] {
                            first_saved = true;
                            while (!newer_waits) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            }
                            std::exit(3);  // NOLINT(concurrency-mt-unsafe): the point here
                        });
                        while (!first_saved) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                        saver.submit(lists_of(2), run_dir, {});
                        newer_waits = true;
                        std::this_thread::sleep_for(std::chrono::seconds(60));
                        break;
                    }
                }
                std::exit(3);  // NOLINT(concurrency-mt-unsafe): the point here
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(fs::exists(dir / "data.db") ? pending_in(dir / "data.db") : 0, c.on_disk);
        const std::vector<fs::path> copies = rescue_copies(rescue_dir);
        ASSERT_EQ(copies.size(), c.rescued == 0 ? 0U : 1U);
        if (c.rescued != 0) {
            EXPECT_EQ(pending_in(copies[0]), c.rescued);
        }
    }
}

}  // namespace
}  // namespace velunor
